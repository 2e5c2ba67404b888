#!/usr/bin/python3
"""Validates each FILE against the CycloneDX JSON schema in SCHEMA_DIR
(bom-1.5.SNAPSHOT.schema.json and the schemas it refers to, as the
CycloneDX library's npm package ships them); prints what is wrong.

Usage: cdx_valid.py SCHEMA_DIR FILE...
"""
import json
import os
import sys
import warnings

import jsonschema

warnings.simplefilter("ignore", DeprecationWarning)


def main():
    schema_dir, files = sys.argv[1], sys.argv[2:]
    store = {}
    for name in os.listdir(schema_dir):
        if name.endswith(".schema.json"):
            with open(os.path.join(schema_dir, name), encoding="utf-8") as f:
                schema = json.load(f)
            # Its $ref's name it by the file's name, beside the bom schema's $id.
            store["http://cyclonedx.org/schema/" + name] = schema
            store[schema.get("$id", name)] = schema
    bom = store["http://cyclonedx.org/schema/bom-1.5.SNAPSHOT.schema.json"]
    resolver = jsonschema.RefResolver.from_schema(bom, store=store)
    validator = jsonschema.validators.validator_for(bom)(bom, resolver=resolver)
    bad = 0
    for path in files:
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        for error in validator.iter_errors(document):
            print(f"{path}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
            bad = 1
    return bad


if __name__ == "__main__":
    sys.exit(main())
