#!/usr/bin/env python3
"""A stand-in for the Water Data API "peaks" collection and the legacy NWIS
peak service, on 127.0.0.1 at a port the OS picks, for the download tests.

Each site has its pages (GeoJSON texts; the server writes the "next" links
with its own address and an offset) or its RDB text, and a list of faults
served first, one per request: ("status", code, headers), ("cut",) (a
Content-Length larger than what is sent, then the connection closed),
("slow", seconds). Every request is logged (path, query, X-Api-Key, time).

Used in-process (start()) by the tests; run as a script it serves a few
recorded-shape pages and prints its port, until its standard input closes
or after 600 s."""

import json
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class PeaksServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        self.pages = {}    # site -> [FeatureCollection dict]
        self.rdb = {}      # site -> RDB text
        self.faults = {}   # site -> [fault]
        self.log = []
        self.lock = threading.Lock()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server_address[1]}"


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, code, body, ctype="application/geo+json", headers=()):
        data = body.encode()
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        srv = self.server
        url = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(url.query))
        site = q.get("monitoring_location_id", "").removeprefix("USGS-") or q.get("site_no", "")
        with srv.lock:
            srv.log.append({"path": url.path, "query": q, "api_key": self.headers.get("X-Api-Key"),
                            "time": time.monotonic()})
            faults = srv.faults.get(site, [])
            fault = faults.pop(0) if faults else None
        if fault and fault[0] == "status":
            self.send(fault[1], json.dumps({"code": str(fault[1]), "description": "stand-in fault"}),
                      "application/json", fault[2] if len(fault) > 2 else ())
            return
        if fault and fault[0] == "cut":
            self.send_response(200)
            self.send_header("Content-Type", "application/geo+json")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b'{"type":"FeatureCollection","features":[')
            self.wfile.flush()
            self.close_connection = True
            return
        if fault and fault[0] == "slow":
            time.sleep(fault[1])
        if url.path.endswith("/peak"):
            if site in srv.rdb:
                self.send(200, srv.rdb[site], "text/plain")
            else:
                self.send(404, "No sites/data found using the selection criteria specified\n", "text/plain")
            return
        if not url.path.endswith("/collections/peaks/items"):
            self.send(404, "{}", "application/json")
            return
        pages = srv.pages.get(site, [{"type": "FeatureCollection", "features": [], "links": []}])
        offset = int(q.get("offset", "0"))
        index, start = 0, 0
        while index < len(pages) - 1 and start + len(pages[index]["features"]) <= offset:
            start += len(pages[index]["features"])
            index += 1
        page = dict(pages[index])
        page["numberReturned"] = len(page["features"])
        page["links"] = [{"rel": "self", "href": srv.url + self.path}]
        if index + 1 < len(pages):
            nq = dict(q, offset=str(start + len(page["features"])))
            page["links"].append({"rel": "next", "type": "application/geo+json",
                                  "href": srv.url + url.path + "?" + urllib.parse.urlencode(nq)})
        self.send(200, json.dumps(page))


def start():
    """A running server (in a daemon thread); stop it with .shutdown()."""
    srv = PeaksServer()
    threading.Thread(target=srv.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
    return srv


def split_pages(features, per_page):
    return [{"type": "FeatureCollection", "features": features[i:i + per_page]}
            for i in range(0, max(len(features), 1), per_page)]


if __name__ == "__main__":
    srv = start()
    feature = {"type": "Feature", "id": "x1", "geometry": None,
               "properties": {"monitoring_location_id": "USGS-01234500", "parameter_code": "00060",
                              "unit_of_measure": "ft^3/s", "value": "1500", "water_year": 1990, "year": 1990,
                              "month": 3, "day": 1, "time": "1990-03-01", "peak_since": None, "qualifier": None}}
    srv.pages["01234500"] = split_pages([feature], 1)
    print(srv.server_address[1], flush=True)
    deadline = threading.Timer(600, srv.shutdown)
    deadline.daemon = True
    deadline.start()
    sys.stdin.read()
    srv.shutdown()
