#!/usr/bin/env python3
"""Each public record of an ABI baseline (abidw's XML) must lie, field by field, at the start
of the same record in the new description: the same names at the same offsets with the same
types. A record may grow at its end only; abidiff's suppression of fields added at the end
(cmake/tolvarinesk.abignore) would also let a field changed before them through.
    python3 records_prefix.py BASELINE.abi NEW.abi"""
import sys
import xml.etree.ElementTree as ElementTree


def records(path):
    """Each tolv_ record's fields as (name, offset in bits, type id), in order."""
    found = {}
    for record in ElementTree.parse(path).iter("class-decl"):
        name = record.get("name", "")
        if not name.startswith("tolv_") or record.get("is-declaration-only") == "yes":
            continue
        fields = []
        for member in record.findall("data-member"):
            var = member.find("var-decl")
            fields.append((var.get("name"), member.get("layout-offset-in-bits"),
                           var.get("type-id")))
        found[name] = fields
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    old, new = records(sys.argv[1]), records(sys.argv[2])
    faults = []
    for name, fields in old.items():
        if name not in new:
            faults.append(f"{name} is gone")
        elif new[name][:len(fields)] != fields:
            faults.append(f"{name}: {fields} became {new[name]}")
    if faults:
        sys.exit("records changed other than at their end:\n  " + "\n  ".join(faults))


main()
