#!/usr/bin/env python3
"""Writes the vouchers list layout of files/Reports ("432", with its English "_e" twin): the firm header, the
title with the cashier listed (UserName), one row per voucher (date with the Hijri date under it when
ShowHijriInReport is "1", type, number, customer, remark, debits, credits, bill; a cancelled voucher's remark
says so), the sums of debits and credits and the page numbers. A4 portrait. The Arabic layout reads right to
left; the English one is the same drawing from the left.

Run from the repository root: tools/make_vouchers_list_layout.py
"""

from pathlib import Path

import layout_tools
from layout_tools import GREY, INK, NAVY, PANEL, RULE, WHITE, tr

W = 718.1  # printable width of an A4 portrait page with 10 mm margins, in layout pixels
MONEY = "#,##0.00"
CANCELLED = "[IIF(<db.\"Deleted\"> <> 0, '{} - ', '')]"
HIJRI = "[IIF(<ShowHijriInReport> = '1', <db.\"VoucherdateH\">, '')]"

# (Arabic head, English head, width, value, alignment, kind: "money", "number" (read left to right) or None)
COLUMNS = [
    ("التاريخ", "Date", 78, '[db."Voucherdate"] ' + HIJRI, "center", None),
    ("النوع", "Type", 96, lambda d: '[db."VoucherTypeNameE"]' if d.english else '[db."VoucherTypeNameA"]', "start",
     None),
    ("الرقم", "No.", 50, '[db."Voucher_id"]', "center", "number"),
    ("العميل", "Customer", 140, '[db."Cust_name"]', "start", None),
    ("البيان", "Remarks", None, lambda d: CANCELLED.format(tr(d, "ملغى", "Cancelled")) + '[db."Remarks"]', "start",
     None),
    ("مدين", "Debits", 76, '[db."Debits"]', "right", "money"),
    ("دائن", "Credits", 76, '[db."Credits"]', "right", "money"),
    ("الفاتورة", "Bill", 56, "[IIF(<db.\"Bill_id\"> <> 0, <db.\"Bill_id\">, '')]", "center", "number"),
]


def layout(english):
    d = layout_tools.Drawing(english, W, size=10)
    d.memo(W - 330, 0, 330, 24, "[FirmName]", size=15, bold=True, color=NAVY, align="right", rtl=True,
           font="Noto Naskh Arabic")
    d.memo(W - 330, 24, 330, 16, "[Address]", color=GREY, align="right", rtl=True)
    d.memo(W - 330, 40, 330, 16, "[Phone]", color=GREY, align="right", rtl=True)
    d.memo(0, 0, 330, 24, "[FirmNamee]", size=15, bold=True, color=NAVY, align="left", rtl=False)
    d.memo(0, 24, 330, 16, "[Addresse]", color=GREY, align="left", rtl=False)
    d.memo(0, 40, 330, 16, "[Phonee]", color=GREY, align="left", rtl=False)
    d.memo(W / 2 - 160, 56, 320, 26, tr(d, "كشف السندات", "Vouchers list"), size=18, bold=True, color=NAVY,
           align="center")
    d.memo(W / 2 - 160, 82, 320, 18, tr(d, "المستخدم: [UserName]", "User: [UserName]"), size=11, color=INK,
           align="center")
    d.line(0, 104, W, weight=2)
    title = d.take()

    fixed = sum(c[2] for c in COLUMNS if c[2] is not None)
    widths = [c[2] if c[2] is not None else round(W - fixed, 2) for c in COLUMNS]
    x = 0.0
    for (head_a, head_e, _, _, _, _), w in zip(COLUMNS, widths):
        d.memo(d.left(x, w), 0, w, 24, tr(d, head_a, head_e), bold=True, color=WHITE, align="center", frame=WHITE,
               fill=NAVY)
        x += w
    head = d.take()
    x = 0.0
    for (_, _, _, value, align, kind), w in zip(COLUMNS, widths):
        value = value(d) if callable(value) else value
        d.memo(d.left(x, w), 0, w, 20, value, size=9, frame=RULE, frame_width=0.5, stretch=True, wrap=True,
               align=align, rtl=False if kind else None, fmt=MONEY if kind == "money" else None, kind="Row")
        x += w
    row = d.take()

    totals_at = sum(widths[:5])
    d.line(0, 2, W, weight=1)
    d.memo(d.left(totals_at - 160, 160), 6, 160, 22, tr(d, "الإجمالي", "Totals"), size=11, bold=True, color=NAVY,
           align="end")
    for i, name in ((5, "Debits"), (6, "Credits")):
        d.memo(d.left(sum(widths[:i]), widths[i]), 6, widths[i], 22, f'[SUM(<db."{name}">,MasterData1)]', size=10,
               bold=True, align="right", rtl=False, frame=NAVY, fill=PANEL, fmt=MONEY)
    d.memo(d.left(0, 260), 6, 260, 22, tr(d, "عدد السندات: [COUNT(MasterData1)]", "Vouchers: [COUNT(MasterData1)]"),
           size=10, bold=True, color=NAVY)
    summary = d.take()

    d.line(0, 2, W, color=RULE, weight=1)
    d.memo(W / 2 - 100, 6, 200, 18, tr(d, "صفحة [Page#] من [TotalPages#]", "Page [Page#] of [TotalPages#]"), size=9,
           color=GREY, align="center")
    d.memo(d.left(0, 260), 6, 260, 18, "[AppName]", size=9, color=GREY, rtl=False)
    d.memo(d.left(W - 260, 260), 6, 260, 18, tr(d, "طبع في [Date] [Time]", "Printed [Date] [Time]"), size=9,
           color=GREY, align="end")
    footer = d.take()

    variables = ["FirmName", "FirmNamee", "Address", "Addresse", "Phone", "Phonee", "AppName", "UserName",
                 "ShowHijriInReport"]
    bands = [("TfrxPageHeader", "PageHeader1", 110, title, ""),
             ("TfrxHeader", "Header1", 24, head, ' ReprintOnNewPage="True"'),
             ("TfrxMasterData", "MasterData1", 20, row, ' DataSet="dr1" DataSetName="db" RowCount="0" Stretched="True"'),
             ("TfrxReportSummary", "ReportSummary1", 34, summary, ""),
             ("TfrxPageFooter", "PageFooter1", 26, footer, "")]
    out = [layout_tools.report_opening(tr(d, "كشف السندات", "Vouchers list"), variables).rstrip("\n"),
           '  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" '
           'RightMargin="10" TopMargin="10" BottomMargin="10">']
    top = 16
    for tag, name, height, items, extra in bands:
        out += [f'    <{tag} Name="{name}" Left="0" Top="{top}" Width="{W}" Height="{height}"{extra}>', f"      {items}",
                f"    </{tag}>"]
        top += height + 16
    return "\n".join(out + ["  </TfrxReportPage>", "</TfrxReport>", ""])


if __name__ == "__main__":
    folder = Path(__file__).resolve().parent.parent / "files" / "Reports"
    (folder / "432.fr3").write_text(layout(False), encoding="utf-8")
    (folder / "432_e.fr3").write_text(layout(True), encoding="utf-8")
