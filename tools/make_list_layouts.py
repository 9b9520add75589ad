#!/usr/bin/env python3
"""Writes the list layouts of files/Reports, each with its English "_e" twin, in the look of the
reservation list (414): the firm header, the title, one row per listed bill, and the count and the money
totals at the end. "ListInvs2" is the stay invoices list (with the bill-date range under the title), "461"
the insurance invoices list. The Arabic layout reads right to left; the English one is the same drawing
mirrored, except the firm header, which keeps the Arabic names on the right and the English ones on the
left in both.

The objects whose names begin with "Hijri" are the Hijri date column, the last one: the list's print hides
them while the setting ShowHijriInReport is off. The object named "Period..." (the bill-date range under
the title) is hidden when the list has no bill-date range. The unit cell holds exactly [db."UnitID"], so that the print can append
the attached room or the suite it belongs to.

Run from the repository root: tools/make_list_layouts.py
"""

from pathlib import Path
import layout_tools
from layout_tools import GREY, INK, NAVY, PANEL, RULE, WHITE

W = 1046.9  # printable width of an A4 landscape page with 10 mm margins, in layout pixels
MONEY = "#,##0.00"

# (field, English title, Arabic title, width, alignment, name prefix, money)
INVOICE_COLUMNS = [
    ('[db."Bill_id"]', "Invoice", "الفاتورة", 60, "center", "Memo", False),
    ('[db."BillDate"]', "Date", "التاريخ", 76, "center", "Memo", False),
    ('[db."Cust_name"]', "Guest", "النزيل", 196.9, "start", "Memo", False),
    ('[db."UnitID"]', "Unit", "الوحدة", 120, "center", "Memo", False),
    ('[db."Date_IN"]', "Check in", "الدخول", 76, "center", "Memo", False),
    ('[db."Date_out"]', "Check out", "الخروج", 76, "center", "Memo", False),
    ('[db."StateText"]', "State", "الحالة", 70, "center", "Memo", False),
    ('[db."Main_Bill_id"]', "Group", "المجموعة", 54, "center", "Memo", False),
    ('[db."Total_Cost"]', "Cost", "التكلفة", 80, "end", "Memo", True),
    ('[db."Credits"]', "Credits", "المسدد", 80, "end", "Memo", True),
    ('[db."FinalDues"]', "Dues", "المتبقي", 82, "end", "Memo", True),
    # Last, so that a hidden Hijri column leaves no gap between the others.
    ('[db."BillDateH"]', "Date H", "التاريخ هـ", 76, "center", "Hijri", False),
]
INSURANCE_COLUMNS = [
    ('[db."DayName"]', "Day", "اليوم", 90, "center", "Memo", False),
    ('[db."Billdate"]', "Date", "التاريخ", 90, "center", "Memo", False),
    ('[db."Bill_id"]', "Invoice", "الفاتورة", 80, "center", "Memo", False),
    ('[db."Cust_name"]', "Guest", "النزيل", 346.9, "start", "Memo", False),
    ('[db."InsuranceCredits"]', "Collected", "المحصل", 120, "end", "Memo", True),
    ('[db."InsuranceDebits"]', "Charged", "المخصوم", 120, "end", "Memo", True),
    ('[db."Dues"]', "Dues", "المتبقي", 110, "end", "Memo", True),
    ('[db."BilldateH"]', "Date H", "التاريخ هـ", 90, "center", "Hijri", False),
]
# The money columns stand just before the Hijri date, the last one.
MONEY_COLUMNS = 3

INVOICES = {"file": "ListInvs2", "name": "Stay invoices list", "columns": INVOICE_COLUMNS,
            "title": ("Stay invoices", "فواتير الإقامة"),
            "period": ("Bill date from [DateStart] to [DateEnd]", "تاريخ الفاتورة من [DateStart] إلى [DateEnd]"),
            "count": ("Number of invoices: [COUNT(MasterData3)]", "عدد الفواتير: [COUNT(MasterData3)]"),
            "variables": ["DateStart", "DateEnd"]}
INSURANCE = {"file": "461", "name": "Bill Insurance Dues", "columns": INSURANCE_COLUMNS,
             "title": ("Bill Insurance Dues", "مستحقات تأمينية لفاتورة"), "period": None,
             "count": ("Number of invoices: [COUNT(MasterData3)]", "عدد الفواتير: [COUNT(MasterData3)]"),
             "variables": []}


class Drawing(layout_tools.Drawing):
    """Hands each object back to the caller, which places it in its band."""

    def __init__(self, english):
        super().__init__(english, W, size=10)

    def memo(self, *args, frame=None, **kwargs):
        return self.memo_xml(*args, frame=frame, frame_width=0.5, **kwargs)

    def line(self, top, color=NAVY, weight=2):
        return self.line_xml(0, top, W, color=color, weight=weight)


def layout(listing, english):
    d = Drawing(english)
    t = (lambda e, a: e) if english else (lambda e, a: a)
    columns = listing["columns"]
    title = layout_tools.firm_lines(d) + [
        d.memo(W / 2 - 200, 48, 400, 28, t(*listing["title"]), size=19, bold=True, color=NAVY, align="center")]
    if listing["period"]:
        title.append(d.memo(W / 2 - 200, 76, 400, 16, t(*listing["period"]), color=GREY, align="center", kind="Period"))
    title.append(d.line(96))
    head, row = [], []
    x = 0.0
    for field, title_e, title_a, width, align, kind, money in columns:
        left = d.left(x, width)
        head.append(d.memo(left, 0, width, 26, t(title_e, title_a), bold=True, color=WHITE, align="center",
                           frame=WHITE, fill=NAVY, kind=kind))
        row.append(d.memo(left, 0, width, 20, field, color=INK, align=align, frame=RULE, kind=kind, stretch=True,
                          fmt=MONEY if money else None, rtl=False if money else None))
        x += width
    money_from = len(columns) - 1 - MONEY_COLUMNS
    totals_at = sum(c[3] for c in columns[:money_from])
    summary = [d.line(4), d.memo(d.left(0, 400), 10, 400, 22, t(*listing["count"]), size=11, bold=True, color=NAVY)]
    x = totals_at
    for field, _, _, width, _, _, _ in columns[money_from:money_from + MONEY_COLUMNS]:
        name = field[len('[db."'):-2]
        summary.append(d.memo(d.left(x, width), 10, width, 22, f'[SUM(<db."{name}">,MasterData3)]', size=11,
                              bold=True, align="end", rtl=False, frame=NAVY, fill=PANEL, fmt=MONEY))
        x += width
    summary.append(d.memo(d.left(totals_at - 120, 120), 10, 120, 22, t("Totals", "الإجمالي"), size=11, bold=True,
                          color=NAVY, align="end"))
    footer = [d.line(2, RULE, 1),
              d.memo(W / 2 - 100, 6, 200, 18, t("Page [Page#] of [TotalPages#]", "صفحة [Page#] من [TotalPages#]"),
                     size=9, color=GREY, align="center"),
              d.memo(d.left(0, 300), 6, 300, 18, "[AppName]", size=9, color=GREY)]

    def band(tag, name, top, height, items, extra=""):
        return layout_tools.band_xml(W, tag, name, top, height, items, extra)

    variables = (["FirmName", "FirmNamee", "Address", "Addresse", "Phone", "Phonee", "AppName"] + listing["variables"] +
                 ["ShowHijriInReport"])
    bands = [
        band("TfrxPageHeader", "PageHeader1", 16, 100, title),
        band("TfrxHeader", "Header2", 140, 26, head, ' ReprintOnNewPage="True"'),
        band("TfrxMasterData", "MasterData3", 188, 20, row,
             ' DataSet="dr1" DataSetName="db" RowCount="0" Stretched="True"'),
        band("TfrxReportSummary", "ReportSummary4", 230, 40, summary),
        band("TfrxPageFooter", "PageFooter5", 300, 26, footer),
    ]
    return layout_tools.landscape_list(listing["name"], variables, bands)


def main():
    folder = Path(__file__).resolve().parent.parent / "files" / "Reports"
    for listing in (INVOICES, INSURANCE):
        (folder / (listing["file"] + ".fr3")).write_text(layout(listing, False), encoding="utf-8")
        (folder / (listing["file"] + "_e.fr3")).write_text(layout(listing, True), encoding="utf-8")


if __name__ == "__main__":
    main()
