#!/usr/bin/env python3
"""Writes the group receipt layouts of files/Reports (402_2-1 cash, 402_2-2 cheque, 402_2-3 card, each with its
English "_e" twin). A group payment is a collection receipt like any other, drawn by make_receipt_layouts.py so
that the family keeps one look; where a single receipt names the guest's unit, the group's names the bills and
reservations the payment reached (the data set's PaidFor), and where it names the bill, the group.

Run from the repository root: tools/make_group_receipt_layouts.py
"""

from pathlib import Path

import make_receipt_layouts as receipts

# A payment whose every share was cancelled prints marked cancelled (its row's Deleted).
GROUP = receipts.kind("سند قبض مجموعة", "Group receipt", "Credits", receipts.RECEIVED, receipts.PAYER,
                      other_methods=True, cancel_mark=True)

# The bill number and the unit cells of the collection receipt, in both languages, and what the group's
# receipt puts there: the grouping voucher's Bill_id is the group's number, not a bill's.
SWAPS = {
    False: [('Text="رقم الفاتورة"', 'Text="رقم المجموعة"'),
            ('Text="الوحدة"', 'Text="عن الفواتير"'),
            ("Text='[db.\"Unit_Id\"]  [db.\"UnitTypeNameA\"]'", "Text='[db.\"PaidFor\"]'")],
    True: [('Text="Bill No."', 'Text="Group No."'),
           ('Text="Unit"', 'Text="Paid for"'),
           ("Text='[db.\"Unit_Id\"]  [db.\"UnitTypeNameE\"]'", "Text='[db.\"PaidFor\"]'")],
}

FILES = [("402_2-1", "cash"), ("402_2-2", "cheque"), ("402_2-3", "card")]


def layout(pay, english):
    text = receipts.layout(GROUP, pay, english)
    for old, new in SWAPS[english]:
        if text.count(old) != 1:
            raise SystemExit(f"the collection receipt changed: {old} is not there once")
        text = text.replace(old, new)
    return text


if __name__ == "__main__":
    folder = Path(__file__).resolve().parent.parent / "files" / "Reports"
    for name, pay in FILES:
        (folder / f"{name}.fr3").write_text(layout(pay, False), encoding="utf-8")
        (folder / f"{name}_e.fr3").write_text(layout(pay, True), encoding="utf-8")
