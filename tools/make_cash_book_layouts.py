#!/usr/bin/env python3
"""Writes the day prints of the two cash books into files/Reports: "407" (the normal book) and "442" (the
insurance book), each with its English "_e" twin, in the look of the stay invoices list: the firm header, the
book's title with the day and the cashier, one row per live voucher of the day, and under the rows the balance
block (per cash, cheques and cards: the balance carried from the days before, the day's debits and credits
and the current balance on its credit or debit side) with the total current balance.

The Hijri date stands under the voucher's date while ShowHijriInReport is "1". The Arabic layout reads right
to left; the English one is the same drawing mirrored.

Run from the repository root: tools/make_cash_book_layouts.py
"""

from pathlib import Path

import layout_tools
from layout_tools import GREY, INK, NAVY, PANEL, RULE, SHADE, WHITE

W = layout_tools.LIST_W
MONEY = "#,##0.00"

# The Hijri date under the date, on a line of its own only while it is shown.
DATES = "[IIF(<ShowHijriInReport> = '1', <db.\"Voucherdate\"> + '\n' + <db.\"VoucherdateH\">, <db.\"Voucherdate\">)]"

# (text, English title, Arabic title, width, alignment, money)
COLUMNS = [
    (DATES, "Date", "التاريخ", 84, "center", False),
    ('[db."Vouchertime"]', "Time", "الوقت", 58, "center", False),
    (None, "Type", "النوع", 150, "start", False),
    ('[db."Voucher_id"]', "No.", "الرقم", 58, "center", False),
    ("[IIF(<db.\"Bill_id\"> > 0, <db.\"Bill_id\">, '')]", "Bill", "الفاتورة", 62, "center", False),
    ('[db."Unit_ID"]', "Unit", "الوحدة", 58, "center", False),
    ('[db."Cust_name"]', "Customer", "العميل", 170, "start", False),
    ('[db."PaymentMethodName"]', "Payment", "الدفع", 76, "center", False),
    ('[db."Remarks"]', "Remarks", "البيان", 150.9, "start", False),
    ('[db."Debits"]', "Debits", "مدين", 90, "end", True),
    ('[db."Credits"]', "Credits", "دائن", 90, "end", True),
]

# The balance block: (Arabic, English, variable prefix, previous-balance variable).
KINDS = [("نقدى", "Cash", "Cash"), ("شيكات", "Checks", "Checks"), ("كروت إئتمان", "Credit cards", "Cards")]
BLOCK = [  # (Arabic head, English head, variable suffix)
    ("رصيد سابق", "Previous balance", "PrevC"),
    ("منصرف اليوم", "Day debits", "D"),
    ("إيراد اليوم", "Day credits", "C"),
    ("الرصيد الحالي دائن", "Current balance (credit)", "CurrC"),
    ("الرصيد الحالي مدين", "Current balance (debit)", "CurrD"),
]

BOOKS = {
    "407": ("يومية الصندوق", "Cash book"),
    "442": ("يومية صندوق التأمين", "Cash Insurance book"),
}


class Drawing(layout_tools.Drawing):
    """Hands each object back to the caller, which places it in its band."""

    def __init__(self, english):
        super().__init__(english, W, size=10)

    def memo(self, *args, frame=None, **kwargs):
        return self.memo_xml(*args, frame=frame, frame_width=0.5, **kwargs)


def band(tag, name, top, height, items, extra=""):
    return layout_tools.band_xml(W, tag, name, top, height, items, extra)


def balance_block(d, t):
    """The summary: the block's heads, one line per kind and the total current balance."""
    label_w, cell_w = 150, 150
    items = [d.line_xml(0, 4, W, color=NAVY, weight=2)]
    top = 14
    items.append(d.memo(d.left(0, label_w), top, label_w, 24, t("Balances", "الأرصدة"), size=11, bold=True,
                        color=WHITE, align="center", frame=WHITE, fill=NAVY))
    for i, (head_a, head_e, _) in enumerate(BLOCK):
        items.append(d.memo(d.left(label_w + i * cell_w, cell_w), top, cell_w, 24, t(head_e, head_a), bold=True,
                            color=WHITE, align="center", frame=WHITE, fill=NAVY))
    for arabic, english, prefix in KINDS:
        top += 24
        items.append(d.memo(d.left(0, label_w), top, label_w, 22, t(english, arabic), bold=True, color=NAVY,
                            frame=RULE, fill=SHADE))
        for i, (_, _, suffix) in enumerate(BLOCK):
            items.append(d.memo(d.left(label_w + i * cell_w, cell_w), top, cell_w, 22, f"[{prefix}{suffix}]",
                                align="end", rtl=False, frame=RULE, fmt=MONEY))
    top += 30
    total_at = label_w + 3 * cell_w
    items.append(d.memo(d.left(total_at - 200, 200), top, 200, 24, t("Total current balance", "إجمالي الرصيد الحالي"),
                        size=11, bold=True, color=NAVY, align="end"))
    for i, name in enumerate(("CurrC", "CurrD")):
        items.append(d.memo(d.left(total_at + i * cell_w, cell_w), top, cell_w, 24, f"[{name}]", size=11, bold=True,
                            align="end", rtl=False, frame=NAVY, fill=PANEL, fmt=MONEY))
    return items, top + 30


def layout(number, english):
    d = Drawing(english)
    t = (lambda e, a: e) if english else (lambda e, a: a)
    title_a, title_e = BOOKS[number]
    title = layout_tools.firm_lines(d) + [
        d.memo(W / 2 - 200, 56, 400, 28, t(title_e, title_a), size=19, bold=True, color=NAVY, align="center"),
        d.memo(W / 2 - 300, 84, 600, 18, "[DateName]   —   [UserName]", size=11, color=GREY, align="center"),
        d.line_xml(0, 106, W, color=NAVY, weight=2),
    ]
    head, row = [], []
    x = 0.0
    for text, title_col_e, title_col_a, width, align, money in COLUMNS:
        text = text or f'[db."{"VoucherTypeNameE" if english else "VoucherTypeNameA"}"]'
        left = d.left(x, width)
        head.append(d.memo(left, 0, width, 26, t(title_col_e, title_col_a), bold=True, color=WHITE, align="center",
                           frame=WHITE, fill=NAVY))
        row.append(d.memo(left, 0, width, 20, text, color=INK, align=align, frame=RULE, stretch=True, wrap=True,
                          fmt=MONEY if money else None, rtl=False if money else None))
        x += width
    money_at = sum(c[3] for c in COLUMNS[:-2])
    totals = [d.memo(d.left(money_at - 200, 200), 2, 200, 22, t("Day totals", "إجمالي اليوم"), size=11, bold=True,
                     color=NAVY, align="end")]
    for i, name in enumerate(("Debits", "Credits")):
        width = COLUMNS[-2 + i][3]
        totals.append(d.memo(d.left(money_at + (COLUMNS[-2][3] if i else 0), width), 2, width, 22,
                             f'[SUM(<db."{name}">,MasterData3)]', size=11, bold=True, align="end", rtl=False,
                             frame=NAVY, fill=PANEL, fmt=MONEY))
    summary, summary_h = balance_block(d, t)
    footer = [d.line_xml(0, 2, W, color=RULE, weight=1),
              d.memo(W / 2 - 100, 6, 200, 18, t("Page [Page#] of [TotalPages#]", "صفحة [Page#] من [TotalPages#]"),
                     size=9, color=GREY, align="center"),
              d.memo(d.left(W - 300, 300), 6, 300, 18, t("Printed [Date] [Time]", "طبع في [Date] [Time]"), size=9,
                     color=GREY, align="end"),
              d.memo(d.left(0, 300), 6, 300, 18, "[AppName]", size=9, color=GREY)]
    variables = ["FirmName", "FirmNamee", "Address", "Addresse", "Phone", "Phonee", "AppName", "UserName", "DateName"]
    for _, _, prefix in KINDS:
        variables += [f"{prefix}PrevC", f"{prefix}PrevD", f"{prefix}D", f"{prefix}C", f"{prefix}CurrC",
                      f"{prefix}CurrD"]
    variables += ["CurrC", "CurrD", "ShowHijriInReport"]
    bands = [
        band("TfrxPageHeader", "PageHeader1", 16, 112, title),
        band("TfrxHeader", "Header2", 150, 26, head, ' ReprintOnNewPage="True"'),
        band("TfrxMasterData", "MasterData3", 198, 20, row,
             ' DataSet="dr1" DataSetName="db" RowCount="0" Stretched="True"'),
        band("TfrxFooter", "Footer4", 240, 26, totals),
        band("TfrxReportSummary", "ReportSummary5", 290, summary_h, summary),
        band("TfrxPageFooter", "PageFooter6", 310 + summary_h, 26, footer),
    ]
    return layout_tools.landscape_list(title_e if english else title_a, variables, bands)


def main():
    folder = Path(__file__).resolve().parent.parent / "files" / "Reports"
    for number in BOOKS:
        (folder / f"{number}.fr3").write_text(layout(number, False), encoding="utf-8")
        (folder / f"{number}_e.fr3").write_text(layout(number, True), encoding="utf-8")


if __name__ == "__main__":
    main()
