#!/usr/bin/env python3
"""Validates JSON result documents against the JSON Schema document.

usage: validate_json.py SCHEMA FILE...

Each FILE must validate; a copy of the first FILE with a required key
removed and one with a number replaced by a text must not (so that a schema
that accepts everything fails the check). Exit status 0 when all holds.
"""
import copy
import json
import sys

import jsonschema


def main(argv):
    schema_path, files = argv[1], argv[2:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    validator_cls = jsonschema.validators.validator_for(schema)
    validator_cls.check_schema(schema)
    validator = validator_cls(schema)
    failed = 0
    docs = []
    for path in files:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        docs.append(doc)
        errors = sorted(validator.iter_errors(doc), key=lambda e: list(e.path))
        for e in errors[:10]:
            print(f"{path}: {'/'.join(map(str, e.path))}: {e.message}")
        failed += bool(errors)
    if docs:
        broken = []
        d = copy.deepcopy(docs[0]); del d["moments"]["final"]; broken.append(("no final moments", d))
        d = copy.deepcopy(docs[0]); del d["frequency"][3]["ci_low"]; broken.append(("no ci_low", d))
        d = copy.deepcopy(docs[0]); d["frequency"][0]["estimate"] = "1.0"; broken.append(("text estimate", d))
        d = copy.deepcopy(docs[0]); d["schema"] = 1; broken.append(("schema 1", d))
        d = copy.deepcopy(docs[0]); d["observations"][0]["type"] = "gauged"; broken.append(("unknown type", d))
        d = copy.deepcopy(docs[0]); d["frequency"].pop(); broken.append(("14 rows", d))
        for what, d in broken:
            if validator.is_valid(d):
                print(f"schema accepts a broken document: {what}")
                failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
