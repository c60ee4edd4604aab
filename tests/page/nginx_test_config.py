#!/usr/bin/env python3
"""Writes an nginx configuration that runs without root around the packaged
site: its own prefix, pid, error log and temporary paths in PREFIX, the site's
port replaced by PORT, its root by PAGE_FOLDER and the "not fetched yet"
page's folder by a copy of that page in PREFIX (nginx's worker may run as
nobody, who need not be able to read the source tree); all else of the site
as shipped.

Usage: nginx_test_config.py SITE PAGE_FOLDER PORT PREFIX
Prints the path of the configuration; run it with
  nginx -p PREFIX -e PREFIX/error.log -c PREFIX/nginx.conf
"""

import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import contract  # noqa: E402

SITE_PORT = str(contract.load()["kPagePort"])
SITE_ROOT = "/var/lib/rates-page"
PLACEHOLDER_ROOT = "/usr/share/rates-page"
PLACEHOLDER = "not-fetched.html"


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
    placeholder_folder = os.path.join(prefix, "placeholder")
    os.makedirs(placeholder_folder, exist_ok=True)
    os.chmod(placeholder_folder, 0o755)
    copy = shutil.copyfile(os.path.join(os.path.dirname(os.path.abspath(site)), PLACEHOLDER),
                           os.path.join(placeholder_folder, PLACEHOLDER))
    os.chmod(copy, 0o644)
    with open(site) as f:
        text = site_for_test(f.read(), page_folder, port, placeholder_folder)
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
