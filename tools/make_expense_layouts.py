#!/usr/bin/env python3
"""Writes the expense outlay voucher's receipt layout of files/Reports ("465" and its English "_e" twin):
the receipts' page (make_receipt_layouts.py: header, advice footers, signatures) with a body of its own,
one layout for every pay method: the expense type, the stay's unit, and the cheque's number, date and bank
(empty unless the voucher was paid by cheque).

Run from the repository root: tools/make_expense_layouts.py
"""

from pathlib import Path

import make_receipt_layouts as receipts
from layout_tools import RED, tr
from make_receipt_layouts import field, money, signatures

EXPENSE = receipts.kind("سند مصروفات", "Expense voucher", "Debits", receipts.PAID, receipts.PAYEE)


def pay_text(d):
    names = tr(d, ("نقداً", "شيك", "بطاقة ائتمان", "أخرى"), ("Cash", "Cheque", "Credit card", "Other"))
    pm = '<db."Pay_method">'
    return f"[IIF({pm} = 0, '{names[0]}', IIF({pm} = 1, '{names[1]}', IIF({pm} = 2, '{names[2]}', '{names[3]}')))]"


def expense_body(d):
    lang = "E" if d.english else "A"
    cancelled = tr(d, "ملغى", "CANCELLED")
    d.memo(d.left(0, d.W), 0, d.W, 18, f"[IIF(<db.\"Deleted\"> <> 0, '{cancelled}', '')]", size=14, bold=True,
           color=RED, align="center")
    y = 18
    d.row(y, 30, [(EXPENSE["party"][d.english], field("Cust_name"), 170, None, {"bold": True, "size": 14})])
    y += 30
    d.row(y, 30, [(tr(d, "مبلغاً وقدره", "The sum of"), money(d, "Debits"), 170, None,
                   {"bold": True, "size": 16, "color": receipts.NAVY, "fmt": "%2.2n"})])
    y += 30
    d.row(y, 34, [(tr(d, "المبلغ كتابةً", "Amount in words"), "[_Words]", 170, None, {})], wrap=True)
    y += 34
    # The name as the list has it now, else as it was saved with the voucher.
    name = f'<db."ExpenceTypeName{lang}">'
    d.row(y, 30, [(tr(d, "نوع المصروفات", "Expense type"), f"[IIF({name} <> '', {name}, <db.\"Remarks\">)]", 170,
                   None, {"size": 14})])
    y += 30
    unit = field("Unit_Id") + "  " + field(f"UnitTypeName{lang}")
    d.row(y, 30, [(tr(d, "طريقة الدفع", "Payment method"), pay_text(d), 170, 200, {"size": 14}),
                  (tr(d, "الوحدة", "Unit"), unit, 120, None, {"size": 14})])
    y += 30
    d.row(y, 30, [(tr(d, "رقم الشيك", "Cheque No."), field("Check_id"), 170, 130, {}),
                  (tr(d, "الاستحقاق", "Maturity"), field("Checkdate"), 80, 110, {"rtl": False}),
                  (tr(d, "البنك", "Bank"), field("Check_bank"), 70, None, {})])
    y += 30 + 8
    signatures(d, y, [(tr(d, "أمين الصندوق", "Cashier"), field("User_name")),
                      (tr(d, "المحاسب", "Accountant"), ""),
                      (EXPENSE["signer"][d.english], "")])
    return y + 80


def layout(english):
    # The receipts' page draws its body through receipt_body; this voucher's body stands in for it.
    page_body = receipts.receipt_body
    receipts.receipt_body = lambda d, kind, pay: expense_body(d)
    try:
        return receipts.layout(EXPENSE, None, english)
    finally:
        receipts.receipt_body = page_body


if __name__ == "__main__":
    folder = Path(__file__).resolve().parent.parent / "files" / "Reports"
    (folder / "465.fr3").write_text(layout(False), encoding="utf-8")
    (folder / "465_e.fr3").write_text(layout(True), encoding="utf-8")
