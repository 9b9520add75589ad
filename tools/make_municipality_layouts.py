#!/usr/bin/env python3
"""Writes the municipality's monthly list layout of files/Reports ("ListInvs3", with its English "_e" twin):
one row per stay row of the checked-out invoices, the check-out month as the period, the stay rows' cost
summed at the end and, beside it, the cost of the listed invoices counting each invoice once (the variable
InvoicesCost, which the print fills).

The unit cell holds exactly [db."UnitID"], so that the print can append the attached room or the suite it
belongs to. The date cell adds the Hijri date on a second line while the setting ShowHijriInReport is on.

Run from the repository root: tools/make_municipality_layouts.py
"""

from catalogue_layout import Col, write_pair

HIJRI_DATE = "[<db.\"BillDate\"> + IIF(<ShowHijriInReport> = '1', ' ' + <db.\"BillDateH\">, '')]"

COLUMNS = [
    Col("Bill_id", "Invoice", "الفاتورة", 58, kind="number"),
    Col("Row_id", "Row", "السطر", 36, kind="number"),
    Col(HIJRI_DATE, "Date", "التاريخ", 76, kind="center"),
    Col("Cust_name", "Guest", "النزيل"),
    Col("UnitID", "Unit", "الوحدة", 120, kind="center"),
    Col("DateIn", "Check in", "الدخول", 76, kind="center"),
    Col("DateOut", "Check out", "الخروج", 76, kind="center"),
    Col("ResRoomDaysNo", "Days", "الأيام", 40, kind="number"),
    Col("Main_Bill_id", "Group", "المجموعة", 54, kind="number"),
    Col("Last_Municipality_Id", "Municipality No.", "رقم البلدية", 76, kind="number"),
    Col("Last_Municipality_RequestId", "Request ID", "رقم الطلب", 110, kind="center"),
    Col("Cost", "Stay cost", "تكلفة الإقامة", 90, kind="money"),
]


def main():
    write_pair("ListInvs3", "Municipality invoices list", "قائمة فواتير البلدية", COLUMNS, landscape=True,
               count=("Stay rows", "عدد أسطر الإقامة"), variables=("InvoicesCost",),
               summary_lines=[("Invoices cost (each invoice once)", "تكلفة الفواتير (كل فاتورة مرة واحدة)",
                               "[InvoicesCost]", None)])


if __name__ == "__main__":
    main()
