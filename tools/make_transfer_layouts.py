#!/usr/bin/env python3
"""Writes the layouts of the transfers between cashiers' boxes of files/Reports: "457" (the normal box) and
"459" (the insurance box), each with its English "_e" twin. One drawing serves all four: the firm header, the
title and the period (DateMsg), one line per transfer (line number, transfer number, date with the Hijri date
under it while ShowHijriInReport is "1", time, giver, receiver, amount), the total of the amounts, and the
print date and the page count at the foot of each page. The Arabic layout reads right to left; the English one
is the same drawing mirrored, except the firm header, which keeps the Arabic names on the right and the English
ones on the left in both.

Run from the repository root: tools/make_transfer_layouts.py
"""

from pathlib import Path
import layout_tools
from layout_tools import GREY, INK, NAVY, PANEL, RULE, WHITE

W = 1046.9  # printable width of an A4 landscape page with 10 mm margins, in layout pixels
MONEY = "#,##0.00"
ROW = 36   # a line holds the date and, under it, the Hijri date
HIJRI = "[IIF(<ShowHijriInReport> = '1', <db.\"TransferdateH\">, '')]"

# (English head, Arabic head, width, cell text, alignment)
COLUMNS = [
    ("#", "#", 36, "[Line#]", "center"),
    ("Trans.ID", "رقم التحويل", 90, '[db."Transfer_id"]', "center"),
    ("Date", "التاريخ", 110, None, "center"),
    ("Time", "الوقت", 92, '[db."Transfertime"]', "center"),
    ("From User", "من المستخدم", 260, '[db."FromUserName"]', "start"),
    ("To User", "إلى المستخدم", 260, '[db."ToUserName"]', "start"),
    ("Amount", "المبلغ", 198.9, '[db."Amount"]', "end"),
]

BOOKS = {
    "457": ("Transfer vouchers between users", "التحويلات المالية بين المستخدمين", "Total ", "الإجمالي"),
    "459": ("Insurance transfers between users", "تقرير التحويلات المالية للتأمين بين المستخدمين",
            "Total of transfers", "إجمالي التحويلات"),
}


def layout(report, english):
    d = layout_tools.Drawing(english, W, size=10)
    title_e, title_a, total_e, total_a = BOOKS[report]
    t = (lambda e, a: e) if english else (lambda e, a: a)
    memo = d.memo_xml
    title = layout_tools.firm_lines(d) + [
        d.line_xml(0, 62, W, weight=2),
        memo(W / 2 - 250, 68, 500, 28, t(title_e, title_a), size=17, bold=True, color=NAVY, align="center"),
        memo(W / 2 - 250, 96, 500, 18, "[DateMsg]", color=GREY, align="center"),
    ]
    head, row = [], []
    x = 0.0
    for head_e, head_a, width, text, align in COLUMNS:
        left = d.left(x, width)
        head.append(memo(left, 0, width, 26, t(head_e, head_a), bold=True, color=WHITE, align="center",
                         frame=WHITE, fill=NAVY))
        if text is None:
            row.append(memo(left, 0, width, ROW / 2, '[db."Transferdate"]', align=align, frame=False))
            row.append(memo(left, ROW / 2, width, ROW / 2, HIJRI, size=9, color=GREY, align=align, frame=False))
            row.append(memo(left, 0, width, ROW, "", frame=RULE, frame_width=0.5))
        else:
            money = text == '[db."Amount"]'
            row.append(memo(left, 0, width, ROW, text, color=INK, align=align, frame=RULE, frame_width=0.5,
                            fmt=MONEY if money else None, rtl=False if money else None))
        x += width
    amount_w = COLUMNS[-1][2]
    amount_x = W - amount_w
    summary = [
        memo(d.left(amount_x, amount_w), 6, amount_w, 24, '[SUM(<db."Amount">,MasterData3)]', size=11, bold=True,
             align="end", rtl=False, frame=NAVY, fill=PANEL, fmt=MONEY),
        memo(d.left(amount_x - 200, 200), 6, 200, 24, t(total_e, total_a), size=11, bold=True, color=NAVY,
             align="end"),
    ]
    footer = [
        d.line_xml(0, 2, W, color=RULE),
        memo(W / 2 - 100, 6, 200, 18, t("Page [Page#] of [TotalPages#]", "صفحة [Page#] من [TotalPages#]"), size=9,
             color=GREY, align="center"),
        memo(d.left(0, 220), 6, 220, 18, t("Printed [Date] [Time]", "طبع في [Date] [Time]"), size=9, color=GREY),
    ]
    band = layout_tools.band_xml
    bands = [
        band(W, "TfrxPageHeader", "PageHeader1", 16, 120, title),
        band(W, "TfrxHeader", "Header2", 160, 26, head, ' ReprintOnNewPage="True"'),
        band(W, "TfrxMasterData", "MasterData3", 210, ROW, row, ' DataSet="dr1" DataSetName="db" RowCount="0"'),
        band(W, "TfrxReportSummary", "ReportSummary4", 270, 36, summary),
        band(W, "TfrxPageFooter", "PageFooter5", 330, 26, footer),
    ]
    variables = ["FirmName", "FirmNamee", "Address", "Addresse", "Phone", "Phonee", "DateMsg", "ShowHijriInReport"]
    return layout_tools.landscape_list(title_e, variables, bands)


def main():
    folder = Path(__file__).resolve().parent.parent / "files" / "Reports"
    for report in BOOKS:
        (folder / f"{report}.fr3").write_text(layout(report, False), encoding="utf-8")
        (folder / f"{report}_e.fr3").write_text(layout(report, True), encoding="utf-8")


if __name__ == "__main__":
    main()
