#!/usr/bin/env python3
"""Writes an nginx configuration that runs without root around the packaged
site: its own prefix, pid, error log and temporary paths in PREFIX, the site's
port replaced by PORT, its root by PAGE_FOLDER and the "not fetched yet"
page's folder by the site's own (where the source tree keeps that page); all
else of the site as shipped.

Usage: nginx_test_config.py SITE PAGE_FOLDER PORT PREFIX
Prints the path of the configuration; run it with
  nginx -p PREFIX -e PREFIX/error.log -c PREFIX/nginx.conf
"""

import os
import re
import sys

SITE_PORT = "7820"
SITE_ROOT = "/var/lib/rates-page"
PLACEHOLDER_ROOT = "/usr/share/rates-page"


def site_for_test(text, page_folder, port, placeholder_folder):
    # IPv4 loopback only: where the converter connects, and no [::1] that a
    # host without IPv6 could not bind.
    listens = re.findall(r"^\s*listen\s+(\S+);", text, re.M)
    expected = [f"127.0.0.1:{SITE_PORT}"]
    if listens != expected:
        sys.exit(f"the site listens on {listens}, not {expected}")
    for root in (SITE_ROOT, PLACEHOLDER_ROOT):
        if text.count(f"root {root};") != 1:
            sys.exit(f"the site names {root} other than once")
    text = text.replace(f":{SITE_PORT};", f":{port};")
    text = text.replace(f"root {PLACEHOLDER_ROOT};", f"root {placeholder_folder};")
    return text.replace(f"root {SITE_ROOT};", f"root {page_folder};")


def main():
    site, page_folder, port, prefix = sys.argv[1:5]
    with open(site) as f:
        text = site_for_test(f.read(), page_folder, port,
                             os.path.dirname(os.path.abspath(site)))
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
