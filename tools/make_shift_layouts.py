#!/usr/bin/env python3
"""Writes the two cashier's reports into files/Reports, each with its English "_e" twin:

- "Shift_report": what a cashier hands over at the end of a work shift. The stays whose guests paid during the
  shift, grouped by the day of payment (a night shift runs into a second day) with the cash, cheque and card
  each paid and the day's subtotals, the shift's totals, and then the hand-over box: the balance carried in,
  the movements of the shift (the stays listed, the other vouchers, deposits and draws) and the balance to hand
  over, by cash, cheques and cards, with the insurance book's movements beside it.
- "Daily_summary_Report": the open stays covering one day with what their guests paid that day, the number of
  units rented now and the same box for the whole day.

The Hijri dates stand under the Gregorian ones while ShowHijriInReport is "1". The hotel, the title and the
day (or shift) head every page, also a page that holds only the box. The Arabic layout reads right to left;
the English one is the same drawing mirrored.

Run from the repository root: tools/make_shift_layouts.py
"""

from pathlib import Path

import layout_tools
from make_cash_book_layouts import Drawing, band
from layout_tools import GREY, NAVY, PANEL, RULE, SHADE, WHITE

W = layout_tools.LIST_W
FOLDER = Path(__file__).resolve().parent.parent / "files" / "Reports"
MONEY = "#,##0.00"


def dated(date, hijri, time=None):
    """A date with its time, and the Hijri date on a second line while it is shown."""
    first = f'<db."{date}">' + (f" + '  ' + <db.\"{time}\">" if time else "")
    return f"[IIF(<ShowHijriInReport> = '1', {first} + '\n' + <db.\"{hijri}\">, {first})]"


REPORTS = {
    # name: (English title, Arabic title, field names: date in, Hijri in, date out, Hijri out)
    "Shift_report": ("WorkDay Report", "تقرير الوردية", ("Date_In", "Date_InH", "Date_Out", "Date_OutH")),
    "Daily_summary_Report": ("End of day Report", "تقرير نهاية اليوم", ("DateIn", "DateInH", "DateOut", "DateOutH")),
}

AMOUNTS = [("ShiftCash", "Cash", "نقدي"), ("ShiftCheck", "Cheques", "شيكات"), ("ShiftCard", "Cards", "بطاقات")]


def columns(fields):
    """The stay table's columns as layout_tools.table takes them; the last three are the money columns."""
    date_in, hijri_in, date_out, hijri_out = fields
    money = {"fmt": MONEY, "align": "right", "rtl": False}
    return [
        ("م", "#", 34, "[Line#]", {"align": "center"}),
        ("الوحدة", "Unit", 60, '[db."Unit_id"]', {"align": "center"}),
        ("نوع الوحدة", "Unit type", 120, layout_tools.by_lang("db", "UnitTypeNameA", "UnitTypeNameE"), {}),
        ("النزيل", "Guest", 250, '[db."Cust_name"]', {}),
        ("الفاتورة", "Bill", 60, '[db."Bill_id"]', {"align": "center"}),
        ("الدخول", "Check-in", 110, dated(date_in, hijri_in, "Timein"), {"align": "center"}),
        ("الخروج", "Check-out", 110, dated(date_out, hijri_out, "Timeout"), {"align": "center"}),
        ("نقدي", "Cash", 100, '[db."ShiftCash"]', money),
        ("شيكات", "Cheques", 100, '[db."ShiftCheck"]', money),
        ("بطاقات", "Cards", 102.9, '[db."ShiftCard"]', money),
    ]


def money_cells(d, cols, texts, top, height, bold=True, fill=PANEL, frame=NAVY, size=10):
    """Cells under the three money columns."""
    at = sum(c[2] for c in cols[:-3])
    items = []
    for (_, _, width, _, _), text in zip(cols[-3:], texts):
        items.append(d.memo(d.left(at, width), top, width, height, text, size=size, bold=bold, align="right", rtl=False,
                            frame=frame, fill=fill, fmt=MONEY))
        at += width
    return items, sum(c[2] for c in cols[:-3])


def hand_over_box(d, t, shift):
    """The summary: the balance carried in, the period's movements and the balance to hand over, by kind."""
    label_w, cell_w = 330, 150
    period_e, period_a = ("shift", "الوردية") if shift else ("day", "اليوم")
    rows = [
        ("Previous balance (before the day)", "الرصيد السابق (قبل اليوم)",
         ["[PrevCredits]", "[PrevCheckAmount]", "[PrevCreditCardAmount]"]),
    ]
    if shift:
        rows.append(("Earlier the same day, before the shift", "في نفس اليوم قبل الوردية",
                     ["[EarlierCash]", "[EarlierCheck]", "[EarlierCard]"]))
    rows += [
        (f"+ Stays in this report", "+ الإقامات في هذا التقرير", ["[StaysCash]", "[StaysCheck]", "[StaysCard]"]),
        (f"+ Other vouchers of the {period_e}", f"+ سندات أخرى خلال {period_a}",
         ["[OtherCash]", "[OtherCheck]", "[OtherCard]"]),
        ("+ Cash deposits", "+ إيداعات نقدية", ["[TotalDeposit]", "", ""]),
        ("− Cash draws", "− مسحوبات نقدية", ["[TotalDraw]", "", ""]),
    ]
    heads = [("Cash", "نقدي"), ("Cheques", "شيكات"), ("Cards", "بطاقات")]
    box_w = label_w + 3 * cell_w
    items = [d.line_xml(0, 4, W, color=NAVY, weight=2)]
    top = 14
    title = t("Hand-over", "التسليم") if shift else t("End of day balance", "رصيد نهاية اليوم")
    items.append(d.memo(d.left(0, label_w), top, label_w, 24, title, size=11, bold=True, color=WHITE, frame=WHITE,
                        fill=NAVY))
    for i, (head_e, head_a) in enumerate(heads):
        items.append(d.memo(d.left(label_w + i * cell_w, cell_w), top, cell_w, 24, t(head_e, head_a), bold=True,
                            color=WHITE, align="center", frame=WHITE, fill=NAVY))
    for label_e, label_a, values in rows:
        top += 22
        items.append(d.memo(d.left(0, label_w), top, label_w, 22, t(label_e, label_a), color=NAVY, frame=RULE,
                            fill=SHADE))
        for i, value in enumerate(values):
            items.append(d.memo(d.left(label_w + i * cell_w, cell_w), top, cell_w, 22, value, align="right", rtl=False,
                                frame=RULE, fmt=MONEY))
    top += 24
    balance = t("= Balance to hand over", "= الرصيد المطلوب تسليمه") if shift else \
        t("= Balance at the end of the day", "= الرصيد في نهاية اليوم")
    items.append(d.memo(d.left(0, label_w), top, label_w, 26, balance, size=11, bold=True, color=NAVY, frame=NAVY,
                        fill=PANEL))
    for i, kind in enumerate(("Cash", "Check", "Card")):
        items.append(d.memo(d.left(label_w + i * cell_w, cell_w), top, cell_w, 26, f"[Balance{kind}]", size=11,
                            bold=True, align="right", rtl=False, frame=NAVY, fill=PANEL, fmt=MONEY))
    top += 26
    items.append(d.memo(d.left(0, label_w + 2 * cell_w), top, label_w + 2 * cell_w, 26,
                        t("Total of all kinds", "إجمالي الرصيد بكل أنواعه"), size=11, bold=True, color=NAVY,
                        align="end"))
    items.append(d.memo(d.left(label_w + 2 * cell_w, cell_w), top, cell_w, 26, "[BalanceTotal]", size=12, bold=True,
                        align="right", rtl=False, frame=NAVY, fill=PANEL, fmt=MONEY))
    # Beside the box: the insurance book, which is held apart from the balance, and for the day the units.
    side_at, side_w = box_w + 30, W - box_w - 30
    side = [(t(f"Insurance book movements of the {period_e}", f"حركة صندوق التأمين خلال {period_a}"),
             "[TotalInsurance]", MONEY)]
    if not shift:
        side.append((t("Units rented now", "الوحدات المؤجرة حاليا"), "[RentedUnits]", None))
    side_top = 14
    for label, value, fmt in side:
        items.append(d.memo(d.left(side_at, side_w), side_top, side_w, 22, label, bold=True, color=WHITE,
                            align="center", frame=WHITE, fill=NAVY))
        items.append(d.memo(d.left(side_at, side_w), side_top + 22, side_w, 26, value, size=12, bold=True,
                            align="center", rtl=False, frame=NAVY, fill=PANEL, fmt=fmt))
        side_top += 60
    items.append(d.memo(d.left(side_at, side_w), side_top, side_w, 40,
                        t("The insurance book is not part of the balance.", "صندوق التأمين غير داخل في الرصيد."),
                        size=9, color=GREY, wrap=True))
    return items, top + 34


def layout(name, english):
    d = Drawing(english)
    t = (lambda e, a: e) if english else (lambda e, a: a)
    title_e, title_a, fields = REPORTS[name]
    shift = name == "Shift_report"
    cols = columns(fields)
    if shift:
        subtitle = t("Shift [DateName]   from [FromTime] to [ToTime]   —   User: [UserName]",
                     "الوردية [DateName]   من [FromTime] إلى [ToTime]   —   المستخدم: [UserName]")
    else:
        subtitle = t("Day: [DateName]", "اليوم: [DateName]")
    title = layout_tools.firm_lines(d) + [
        d.memo(W / 2 - 200, 56, 400, 28, t(title_e, title_a), size=19, bold=True, color=NAVY, align="center"),
        d.memo(W / 2 - 340, 84, 680, 18, subtitle, size=11, color=GREY, align="center"),
        d.line_xml(0, 106, W, color=NAVY, weight=2),
    ]
    caption = t("Stays paid in the shift" if shift else "Open stays covering the day",
                "الإقامات المدفوعة خلال الوردية" if shift else "الإقامات المفتوحة خلال اليوم")
    head, row = layout_tools.table(layout_tools.Drawing(english, W, size=10), caption, cols)
    sums = [f'[SUM(<db."{field}">,MasterData3)]' for field, _, _ in AMOUNTS]
    totals_cells, label_end = money_cells(d, cols, sums, 2, 22, size=11)
    totals_label = t("Totals of the shift" if shift else "Totals of the day",
                     "إجمالي الوردية" if shift else "إجمالي اليوم")
    totals = [d.memo(d.left(label_end - 300, 300), 2, 300, 22, totals_label, size=11, bold=True, color=NAVY,
                     align="end"),
              d.memo(d.left(0, 300), 2, 300, 22, t("Stays listed: [COUNT(MasterData3)]",
                                                   "عدد الإقامات: [COUNT(MasterData3)]"), color=GREY)] + totals_cells
    summary, summary_h = hand_over_box(d, t, shift)
    # The page number in the middle, the program at the reading start and the printing time at its end.
    footer_texts = [(W / 2 - 100, 200, t("Page [Page#] of [TotalPages#]", "صفحة [Page#] من [TotalPages#]"), "center"),
                    (d.left(0, 300), 300, "[AppName]", "start"),
                    (d.left(W - 300, 300), 300, t("Printed [Date] [Time]", "طبع في [Date] [Time]"), "end")]
    footer = [d.line_xml(0, 2, W, color=RULE, weight=1)] + [
        d.memo(left, 6, width, 18, text, size=9, color=GREY, align=align) for left, width, text, align in footer_texts]
    variables = ["FirmName", "FirmNamee", "Address", "Addresse", "Phone", "Phonee", "AppName", "DateName",
                 "ShowHijriInReport", "PrevCredits", "PrevCheckAmount", "PrevCreditCardAmount", "TotalDeposit",
                 "TotalDraw", "TotalInsurance", "BalanceTotal"]
    for kind in ("Cash", "Check", "Card"):
        variables += [f"Earlier{kind}", f"Stays{kind}", f"Other{kind}", f"Balance{kind}"]
    variables += ["UserName", "FromTime", "ToTime"] if shift else ["RentedUnits"]
    bands = [band("TfrxPageHeader", "PageHeader1", 16, 112, title),
             band("TfrxHeader", "Header2", 150, 44, [head], ' ReprintOnNewPage="True"')]
    top = 210
    if shift:
        day = [d.memo(d.left(0, W), 4, W, 22,
                      t("Paid on ", "المدفوع يوم ") + dated("Voucher_date", "Voucher_dateH").replace("'\n'", "'   '"),
                      size=11, bold=True, color=NAVY, frame=RULE, fill=SHADE)]
        bands.append(band("TfrxGroupHeader", "GroupHeader7", top, 28, day, ' Condition="db.&quot;Voucherdate&quot;"'))
        top += 40
    bands.append(band("TfrxMasterData", "MasterData3", top, 20, [row],
                      ' DataSet="dr1" DataSetName="db" RowCount="0" Stretched="True"'))
    top += 40
    if shift:
        cells, _ = money_cells(d, cols, sums, 2, 20, bold=False, fill=SHADE, frame=RULE)
        sub = [d.memo(d.left(label_end - 300, 300), 2, 300, 20, t("Day subtotal", "إجمالي اليوم"), bold=True,
                      color=GREY, align="end")] + cells
        bands.append(band("TfrxGroupFooter", "GroupFooter8", top, 26, sub))
        top += 40
    bands += [band("TfrxFooter", "Footer4", top, 30, totals),
              band("TfrxReportSummary", "ReportSummary5", top + 50, summary_h, summary),
              band("TfrxPageFooter", "PageFooter6", top + 70 + summary_h, 26, footer)]
    return layout_tools.landscape_list(title_e if english else title_a, variables, bands)


def main():
    for name in REPORTS:
        for english, suffix in ((False, ""), (True, "_e")):
            (FOLDER / f"{name}{suffix}.fr3").write_text(layout(name, english), encoding="utf-8")


if __name__ == "__main__":
    main()
