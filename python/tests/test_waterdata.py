"""Saved Water Data API responses: the two real NWIS records rewritten in
the documented shape of the "peaks" collection (GeoJSON pages with "next"
links, and CSV), imported by morvelan-import and by morvelan.import_nwis,
give the Q, QINT and THRESHOLD lines of the RDB import; unknown qualifiers
warn and fail strict."""

import datetime
import json
import os
import subprocess
from pathlib import Path

import pytest

import morvelan

SOURCE = Path(os.environ.get("MORVELAN_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BINARY = Path(os.environ.get("MORVELAN_BINARY_DIR", SOURCE / "build"))
NWIS = SOURCE / "tests" / "nwis" / "data"

# NWIS peak codes and the words the service writes for them.
WORDS = {"1": "MAXDAILYMEAN", "2": "ESTIMATED", "5": "UNKNOWNREGULATION", "6": "REGULATED", "7": "HISTORIC",
         "8": "GREATERTHAN", "Bd": "DAYUNKNOWN", "Bm": "MONTHUNKNOWN"}


def rdb_rows(path):
    lines = [l for l in path.read_text().splitlines() if not l.startswith("#")]
    head = lines[0].split("\t")
    return [dict(zip(head, l.split("\t"))) for l in lines[2:] if l]


def feature(row, n):
    """One RDB row as the service writes the feature: the value as a string,
    the qualifiers as words, null month and day when unknown, the water year
    given, the UTC date (an eastern-time peak after 19:00 falls on the next
    day), peak_since for year_last_pk, and a gage-height row beside it."""
    y, m, d = (int(x) for x in row["peak_dt"].split("-"))
    wy = y + 1 if m >= 10 else y
    tm = row.get("peak_tm", "")
    time_of_day = None
    if m == 0:
        utc = datetime.date(y, 1, 1)
    elif d == 0:
        utc = datetime.date(y, m, 1)
    else:
        utc = datetime.date(y, m, d)
        if tm:  # eastern standard time, five hours behind UTC
            at = datetime.datetime(y, m, d, int(tm[:2]), int(tm[3:5])) + datetime.timedelta(hours=5)
            utc, time_of_day = at.date(), at.strftime("%H:%M:00+00:00")
    codes = [c for c in row["peak_cd"].split(",") if c]
    words = [WORDS[c] for c in codes]
    props = {
        "time_series_id": "ts-q", "monitoring_location_id": "USGS-" + row["site_no"], "parameter_code": "00060",
        "unit_of_measure": "ft^3/s", "value": row["peak_va"] or None,
        "last_modified": "2025-06-01T12:00:00+00:00", "time": utc.isoformat(), "water_year": wy, "year": y,
        "month": m or None, "day": d or None, "time_of_day": time_of_day,
        "peak_since": int(row["year_last_pk"]) if row["year_last_pk"] else None, "qualifier": words or None,
    }
    q = {"type": "Feature", "id": f"q{n}", "geometry": {"type": "Point", "coordinates": [-76.7, 38.9]},
         "properties": props}
    gh = json.loads(json.dumps(q))
    gh["id"] = f"g{n}"
    gh["properties"].update(parameter_code="00065", unit_of_measure="ft", value="9.5",
                            qualifier=["GHNOTASSCPKQ"], peak_since=None)
    return [q, gh]


def geojson_pages(path, per_page=17):
    features = [f for n, row in enumerate(rdb_rows(path)) for f in feature(row, n)]
    pages = []
    for start in range(0, len(features), per_page):
        page = {"type": "FeatureCollection", "features": features[start:start + per_page],
                "numberReturned": len(features[start:start + per_page]), "links": []}
        if start + per_page < len(features):
            page["links"].append({"rel": "next", "type": "application/geo+json",
                                  "href": f"https://example.invalid/items?offset={start + per_page}"})
        pages.append(json.dumps(page))
    return "\n".join(pages) + "\n"


def csv_text(path):
    cols = ["x", "y", "id", "time_series_id", "monitoring_location_id", "parameter_code", "unit_of_measure", "value",
            "last_modified", "time", "water_year", "year", "month", "day", "time_of_day", "peak_since", "qualifier"]
    out = [",".join(cols)]
    for n, row in enumerate(rdb_rows(path)):
        for f in feature(row, n):
            p = dict(f["properties"], id=f["id"], x="-76.7", y="38.9")
            cells = []
            for c in cols:
                v = p.get(c)
                if v is None:
                    cells.append("")
                elif c == "qualifier":
                    cells.append('"' + ",".join(v) + '"')
                else:
                    cells.append(str(v))
            out.append(",".join(cells))
    return "\n".join(out) + "\n"


def keyword_lines(out_dir):
    lines = []
    for p in sorted(out_dir.glob("*.spc")) + sorted(out_dir.glob("*.txt")):
        for l in p.read_text().splitlines():
            if l.split(" ")[0] in ("Q", "QINT", "THRESHOLD", "BEGYEAR", "ENDYEAR"):
                lines.append(l.split("  #")[0])
    return lines


def run_import(path, out, *options):
    return subprocess.run([str(BINARY / "morvelan-import"), "--out-dir", str(out), *options, str(path)],
                          capture_output=True, text=True)


@pytest.mark.parametrize("rdb", sorted(NWIS.glob("*.rdb")), ids=lambda p: p.stem)
def test_api_responses_import_as_the_rdb_file(rdb, tmp_path):
    pages = tmp_path / "peaks.json"
    pages.write_text(geojson_pages(rdb))
    csv = tmp_path / "peaks.csv"
    csv.write_text(csv_text(rdb))
    expected = None
    for name, path in (("rdb", rdb), ("json", pages), ("csv", csv)):
        r = run_import(path, tmp_path / name)
        assert r.returncode == 0, r.stderr
        lines = keyword_lines(tmp_path / name)
        if expected is None:
            expected = lines
            assert any(l.startswith("Q ") for l in lines) and any(l.startswith("THRESHOLD") for l in lines)
        else:
            assert lines == expected, name
        if name != "rdb":
            assert f"{len(rdb_rows(rdb))} of parameter 00065 (gage height)" in r.stderr
    # The module reads the same stations.
    a, b = morvelan.import_nwis(rdb)[0], morvelan.import_nwis(pages)[0]
    assert list(a.years) == list(b.years) and list(a.lower) == list(b.lower) and list(a.upper) == list(b.upper)
    assert a.thresholds == b.thresholds


def test_unknown_qualifier_warns_and_fails_strict(tmp_path):
    rdb = sorted(NWIS.glob("*.rdb"))[0]
    doc = json.loads(geojson_pages(rdb, per_page=10 ** 6))
    for f in doc["features"]:
        f["properties"]["qualifier"] = None
    path = tmp_path / "peaks.json"
    path.write_text(json.dumps(doc))
    r = run_import(path, tmp_path / "clean", "--strict")
    assert r.returncode == 0, r.stderr
    doc["features"][4]["properties"]["qualifier"] = ["ESTIMATED", "ICEJAM"]
    path.write_text(json.dumps(doc))
    r = run_import(path, tmp_path / "out")
    assert r.returncode == 0
    assert "peaks.json: feature 5: unknown qualifier 'ICEJAM'" in r.stderr
    r = run_import(path, tmp_path / "strict", "--strict")
    assert r.returncode == 1
    assert "feature 5: unknown qualifier 'ICEJAM'" in r.stderr and "nothing written" in r.stderr
    assert not (tmp_path / "strict").exists() or not any((tmp_path / "strict").iterdir())
    assert any("ICEJAM" in w[2] for w in morvelan.import_nwis(path)[0].warnings)
    with pytest.raises(morvelan.Error, match="ICEJAM") as e:
        morvelan.import_nwis(path, strict=True)
    doc["features"][4]["properties"]["unit_of_measure"] = "m^3/s"
    path.write_text(json.dumps(doc))
    r = run_import(path, tmp_path / "metric")
    assert r.returncode == 1 and "only ft^3/s" in r.stderr
