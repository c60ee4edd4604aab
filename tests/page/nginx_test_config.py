#!/usr/bin/env python3
"""Writes an nginx configuration that runs without root around the packaged
site: its own prefix, pid, error log and temporary paths in PREFIX, the site's
port replaced by PORT and its root by PAGE_FOLDER; all else of the site as
shipped.

Usage: nginx_test_config.py SITE PAGE_FOLDER PORT PREFIX
Prints the path of the configuration; run it with
  nginx -p PREFIX -e PREFIX/error.log -c PREFIX/nginx.conf
"""

import os
import re
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import contract  # noqa: E402

SITE_PORT = str(contract.load()["kPagePort"])
SITE_ROOT = "/var/lib/rates-page"


def ipv6_loopback():
    try:
        with socket.socket(socket.AF_INET6) as probe:
            probe.bind(("::1", 0))
        return True
    except OSError:
        return False


def site_for_test(text, page_folder, port):
    listens = re.findall(r"^\s*listen\s+(\S+);", text, re.M)
    expected = [f"127.0.0.1:{SITE_PORT}", f"[::1]:{SITE_PORT}"]
    if listens != expected:
        sys.exit(f"the site listens on {listens}, not {expected}")
    if text.count(f"root {SITE_ROOT};") != 1:
        sys.exit(f"the site's root is not {SITE_ROOT}")
    text = text.replace(f":{SITE_PORT};", f":{port};")
    if not ipv6_loopback():
        # A machine without IPv6 cannot bind [::1]; the rest is still checked.
        text = text.replace(f"listen [::1]:{port};", "")
    return text.replace(f"root {SITE_ROOT};", f"root {page_folder};")


def main():
    site, page_folder, port, prefix = sys.argv[1:5]
    with open(site) as f:
        text = site_for_test(f.read(), page_folder, port)
    with open(os.path.join(prefix, "site.conf"), "w") as f:
        f.write(text)
    temp = os.path.join(prefix, "temp")
    os.makedirs(temp, exist_ok=True)
    paths = "\n".join(f"    {kind}_temp_path {temp}/{kind};"
                      for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    conf = os.path.join(prefix, "nginx.conf")
    with open(conf, "w") as f:
        f.write(f"""daemon off;
worker_processes 1;
pid {prefix}/nginx.pid;
error_log {prefix}/error.log info;
events {{
    worker_connections 64;
}}
http {{
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log off;
{paths}
    include {prefix}/site.conf;
}}
""")
    print(conf)


if __name__ == "__main__":
    main()
