#!/usr/bin/env python3
"""Writes the group layouts of files/Reports, each with its English "_e" twin, on A4 landscape in the look of
the other lists (the firm header, a navy title, ruled rows, "Page n of m"):

- 470: the reserved units of a group reservation, grouped by unit type, with each type's count, persons and
  payments and the group's totals; a backup reservation is marked as such.
- 472: the same for a chain reservation over several hotels, grouped by hotel first.
- 471: the group rent invoice: the unit lines by unit type (dates and times, period, rate, cost, services,
  the bill's discount, the note on days beyond or short of the booking, the line's total), each type's units
  and persons (UnitCount, PersonCount: a guest who changed room counts once) and totals, and the group's figures block (rent, services, discounts, the net, the taxes, the total,
  what was paid and the balance with its side).

The Arabic layout reads right to left; the English one is the same drawing from the left. The Hijri date is
printed under a date while the variable ShowHijriInReport is "1".

Run from the repository root: tools/make_group_layouts.py
"""

from pathlib import Path

import layout_tools
from make_list_layouts import Drawing  # the lists' look: thin ruled cells, objects handed back
from layout_tools import GREY, INK, NAVY, PANEL, RED, RULE, SHADE, WHITE

W = layout_tools.LIST_W
MONEY = "#,##0.00"
HEADER_VARS = ["FirmName", "FirmNamee", "Address", "Addresse", "Phone", "Phonee", "AppName"]


def lang(d, arabic, english):
    return english if d.english else arabic


def field(name):
    return f'[db."{name}"]'


def dated(date, hijri, time=None):
    """A date with its time on the same line and the Hijri date under it when asked for."""
    when = f'[db."{date}"]' + (f' [db."{time}"]' if time else "")
    return when + f'[IIF(<ShowHijriInReport> = \'1\', \'\n\' + <db."{hijri}">, \'\')]'


def title_band(d, arabic, english, subtitle_a, subtitle_e):
    return layout_tools.firm_lines(d) + [
        d.memo(W / 2 - 220, 48, 440, 28, lang(d, arabic, english), size=19, bold=True, color=NAVY, align="center"),
        d.memo(W / 2 - 220, 76, 440, 18, lang(d, subtitle_a, subtitle_e), size=11, bold=True, color=RED,
               align="center"),
        d.line(98),
    ]


def page_footer(d):
    return [d.line(2, RULE, 1),
            d.memo(W / 2 - 100, 6, 200, 18, lang(d, "صفحة [Page#] من [TotalPages#]", "Page [Page#] of [TotalPages#]"),
                   size=9, color=GREY, align="center"),
            d.memo(d.left(0, 300), 6, 300, 18, "[AppName]", size=9, color=GREY),
            d.memo(d.left(W - 200, 200), 6, 200, 18, lang(d, "طبع في [Date] [Time]", "Printed [Date] [Time]"),
                   size=9, color=GREY, align="end")]


def columns_of(d, columns):
    """Column heads and row cells of (Arabic head, English head, width, value, options)."""
    heads, cells, x, at = [], [], 0.0, {}
    for head_a, head_e, width, value, opts in columns:
        left = d.left(x, width)
        at[head_e] = (x, width)
        heads.append(d.memo(left, 0, width, 26, lang(d, head_a, head_e), bold=True, color=WHITE, align="center",
                            frame=WHITE, fill=NAVY, wrap=True))
        value = value(d) if callable(value) else value
        money = opts.get("money", False)
        cells.append(d.memo(left, 0, width, 20, value, color=opts.get("color", INK),
                            align="end" if money else opts.get("align", "center"), frame=RULE, stretch=True,
                            wrap=True, fmt=MONEY if money else None, rtl=False if money else None))
        x += width
    return heads, cells, at


def totals_row(d, at, sums, top, height=22, fill=PANEL):
    """Sums under their columns: (English head of the column, expression, display format or None)."""
    out = []
    for head_e, expr, fmt in sums:
        x, width = at[head_e]
        out.append(d.memo(d.left(x, width), top, width, height, expr, bold=True, align="end" if fmt else "center",
                          rtl=False, frame=NAVY, fill=fill, fmt=fmt))
    return out


def band(tag, name, top, height, items, extra=""):
    return layout_tools.band_xml(W, tag, name, top, height, items, extra)


# --- 470 and 472: the reserved units of a group ----------------------------------------------------------------

def reserved_units(english, chain):
    d = Drawing(english)
    by = lambda a, e: lambda d: field(e if d.english else a)  # noqa: E731
    backup = "[IIF(<db.\"FromBackup\"> = 1, '{}', '')]"
    columns = [
        ("م", "#", 34, "[Line#]", {}),
        ("الحجز", "Booking", 62, field("Trans_id"), {}),
        ("الوحدة", "Unit", 62, field("Unit_id"), {"color": NAVY}),
        ("النزيل", "Guest", 178.9, field("Cust_name"), {"align": "start"}),
        ("الأشخاص", "Persons", 56, field("RequiredCapacity"), {}),
        ("الدخول", "Date in", 92, dated("DateIn", "DateInH"), {}),
        ("الخروج", "Date out", 92, dated("Dateout", "DateoutH"), {}),
        ("المدة", "Period", 46, field("Freq"), {}),
        ("نوع الإيجار", "Rate type", 80, by("RateTypeNameA", "RateTypeNameE"), {}),
        ("السعر", "Rate", 80, field("Rate"), {"money": True}),
        ("المدفوع", "Paid", 84, field("ActualCredits"), {"money": True}),
        ("الموظف", "Booked by", 96, field("User_name"), {}),
        ("ملاحظة", "Note", 84, lambda d: backup.format(lang(d, "احتياطي", "Backup")), {"color": RED}),
    ]
    heads, cells, at = columns_of(d, columns)
    type_name = field("UnitTypesE" if english else "UnitTypesA")
    type_head = [d.memo(d.left(0, 500), 4, 500, 22, lang(d, f"نوع الوحدة: {type_name}", f"Unit type: {type_name}"),
                        size=12, bold=True, color=NAVY, fill=SHADE)] + [h.replace('Top="0"', 'Top="28"') for h in heads]

    def sums(band_name):
        return [("Unit", f"[COUNT({band_name})]", None),
                ("Persons", f'[SUM(<db."RequiredCapacity">,{band_name})]', None),
                ("Paid", f'[SUM(<db."ActualCredits">,{band_name})]', MONEY)]

    x_label = at["Unit"][0]
    type_foot = totals_row(d, at, sums("MasterData9"), 2, fill=SHADE) + [
        d.memo(d.left(0, x_label), 2, x_label, 22, lang(d, f"مجموع {type_name}", f"Total {type_name}"), bold=True,
               color=NAVY, align="end")]
    summary = [d.line(4)] + totals_row(d, at, sums("MasterData9"), 10) + [
        d.memo(d.left(0, x_label), 10, x_label, 22, lang(d, "إجمالي المجموعة", "Group total"), size=11, bold=True,
               color=NAVY, align="end"),
        d.memo(d.left(0, 600), 38, 600, 18,
               lang(d, "الوحدات: [COUNT(MasterData9)]   الأشخاص: [SUM(<db.\"RequiredCapacity\">,MasterData9)]",
                    "Units: [COUNT(MasterData9)]   Persons: [SUM(<db.\"RequiredCapacity\">,MasterData9)]"),
               size=11, bold=True, color=NAVY)]
    if chain:
        title = title_band(d, "كل الفنادق - سجلات حجوزات المجموعة", "All hotels group reservations",
                           "رقم الحجز الموحد: [GroupNo]", "Chain reservation no. [GroupNo]")
    else:
        title = title_band(d, "سجلات حجوزات المجموعة", "Group reservations",
                           "رقم المجموعة: [GroupNo]", "Group no. [GroupNo]")
    bands = [band("TfrxPageHeader", "PageHeader1", 16, 102, title)]
    top = 140
    if chain:
        hotel_head = [d.memo(0, 2, W, 26, lang(d, "الفندق: [db.\"Hotel_name\"] ([db.\"Hotel_ID\"])",
                                               "Hotel: [db.\"Hotel_name\"] ([db.\"Hotel_ID\"])"),
                             size=13, bold=True, color=WHITE, fill=NAVY, align="start")]
        bands.append(band("TfrxGroupHeader", "GroupHeader2", top, 32, hotel_head,
                          ' Condition="db.&quot;Hotel_ID&quot;" ReprintOnNewPage="True"'))
        top += 40
    bands += [
        band("TfrxGroupHeader", "GroupHeader3", top, 56, type_head,
             ' Condition="db.&quot;Unit_type&quot;" ReprintOnNewPage="True"'),
        band("TfrxMasterData", "MasterData9", top + 70, 20, cells,
             ' DataSet="dr1" DataSetName="db" RowCount="0" Stretched="True"'),
        band("TfrxGroupFooter", "GroupFooter4", top + 100, 28, type_foot),
    ]
    if chain:
        hotel_foot = totals_row(d, at, sums("MasterData9"), 2) + [
            d.memo(d.left(0, x_label), 2, x_label, 22, lang(d, "مجموع الفندق", "Hotel total"), bold=True,
                   color=NAVY, align="end")]
        bands.append(band("TfrxGroupFooter", "GroupFooter5", top + 140, 32, hotel_foot))
    bands += [band("TfrxReportSummary", "ReportSummary6", top + 190, 60, summary),
              band("TfrxPageFooter", "PageFooter7", top + 270, 26, page_footer(d))]
    name = "All hotels group reservations" if chain else "Group reservations"
    return layout_tools.landscape_list(name, HEADER_VARS + ["GroupNo", "ShowHijriInReport"], bands)


# --- 471: the group rent invoice ------------------------------------------------------------------------------

FIGURES = [
    ("الإيجار", "Rent", "[RentCostNotax]"),
    ("الخدمات", "Services", "[ServicesCost]"),
    ("الخصم", "Discounts", "[Discounts]"),
    ("الصافي قبل الضريبة", "Net before taxes", "[RentCostNotaxT]"),
    ("ضريبة إشغال مرافق الإيواء [Tax_Balady_Perc] %", "Municipality tax [Tax_Balady_Perc] %", "[Tax_Balady_amount]"),
    ("الضريبة [Added_Tax_Perc] %", "VAT [Added_Tax_Perc] %", "[AddedTaxamount]"),
    ("الضريبة الإضافية [Added_Tax_Perc2] %", "Second VAT [Added_Tax_Perc2] %", "[AddedTaxamount2]"),
    ("الإجمالي", "Total", "[RentCost]"),
    ("المدفوع", "Paid", "[TotalCredits]"),
]


def group_rent(english):
    d = Drawing(english)
    by = lambda a, e: lambda d: field(e if d.english else a)  # noqa: E731
    columns = [
        ("الوحدة", "Unit", 56, field("Unit_id"), {"color": NAVY}),
        ("النزيل", "Guest", 140.9, field("Cust_name"), {"align": "start"}),
        ("نوع الإيجار", "Rate type", 66, by("RateTypeNameA", "rateTypeNameE"), {}),
        ("الدخول", "In", 96, dated("DateIn", "DateInH", "Timein"), {}),
        ("الخروج", "Out", 96, dated("Dateout", "DateoutH", "Timeout"), {}),
        ("المدة", "Period", 40, field("Freq"), {}),
        ("سعر الفترة", "Rate", 68, field("Rate"), {"money": True}),
        ("التكلفة", "Cost", 76, field("Cost"), {"money": True}),
        ("الخدمات", "Services", 68, field("TotalCost_c"), {"money": True}),
        ("الخصم", "Discount", 62, field("Special_disc"), {"money": True}),
        ("ملاحظات", "Remarks", 110, by("RemarkNoteA", "RemarkNoteE"), {}),
        ("تكلفة اليوم", "Day rate", 62, field("DayCost"), {"money": True}),
        ("الإجمالي", "Total", 106, field("LineTotal"), {"money": True}),
    ]
    heads, cells, at = columns_of(d, columns)
    type_name = field("UnitTypeNameE" if english else "UnitTypeNameA")
    type_head = [d.memo(d.left(0, 500), 4, 500, 22, lang(d, f"نوع الوحدة: {type_name}", f"Unit type: {type_name}"),
                        size=12, bold=True, color=NAVY, fill=SHADE)] + [h.replace('Top="0"', 'Top="28"') for h in heads]

    def sums(band_name):
        return [(c, f'[SUM(<db."{n}">,{band_name})]', MONEY)
                for c, n in [("Cost", "Cost"), ("Services", "TotalCost_c"), ("Discount", "Special_disc"),
                             ("Total", "LineTotal")]]

    count_w = at["Guest"][0] + at["Guest"][1]
    type_foot = totals_row(d, at, sums("MasterData9"), 2, fill=SHADE) + [
        d.memo(d.left(0, count_w + 160), 2, count_w + 160, 22,
               lang(d, '[SUM(<db."UnitCount">,MasterData9)] وحدة   [SUM(<db."PersonCount">,MasterData9)] شخص',
                    '[SUM(<db."UnitCount">,MasterData9)] units   [SUM(<db."PersonCount">,MasterData9)] persons'),
               bold=True, color=NAVY)]

    # The group's figures: a block of labelled amounts at the reading end, the units and persons at the start.
    fig_w, label_w = 150, 230
    block_x = W - fig_w - label_w
    summary = [d.line(4)] + totals_row(d, at, sums("MasterData9"), 10) + [
        d.memo(d.left(0, 400), 10, 400, 22,
               lang(d, 'إجمالي المجموعة: [SUM(<db."UnitCount">,MasterData9)] وحدة   '
                       '[SUM(<db."PersonCount">,MasterData9)] شخص',
                    'Group total: [SUM(<db."UnitCount">,MasterData9)] units   '
                    '[SUM(<db."PersonCount">,MasterData9)] persons'),
               size=11, bold=True, color=NAVY)]
    top = 44
    for label_a, label_e, value in FIGURES:
        strong = label_e in ("Total", "Net before taxes")
        summary.append(d.memo(d.left(block_x, label_w), top, label_w, 22, lang(d, label_a, label_e), bold=True,
                              frame=RULE, fill=SHADE))
        summary.append(d.memo(d.left(block_x + label_w, fig_w), top, fig_w, 22, value, bold=strong, align="end",
                              rtl=False, frame=RULE, fill=PANEL if strong else None, fmt=MONEY))
        top += 22
    summary.append(d.memo(d.left(block_x, label_w), top, label_w, 26,
                          lang(d, "الرصيد [BalanceLblA]", "Balance: [BalanceLblE]"), size=12, bold=True, color=WHITE,
                          fill=NAVY))
    summary.append(d.memo(d.left(block_x + label_w, fig_w), top, fig_w, 26, "[Balance]", size=12, bold=True,
                          color=RED, align="end", rtl=False, frame=NAVY, fmt=MONEY))
    summary_h = top + 34

    title = title_band(d, "فاتورة تأجير جماعي", "Group rent invoice", "رقم المجموعة/ [GroupNo]", "Group no. [GroupNo]")
    bands = [
        band("TfrxPageHeader", "PageHeader1", 16, 102, title),
        band("TfrxGroupHeader", "GroupHeader3", 140, 56, type_head,
             ' Condition="db.&quot;Unit_type&quot;" ReprintOnNewPage="True"'),
        band("TfrxMasterData", "MasterData9", 210, 20, cells,
             ' DataSet="dr1" DataSetName="db" RowCount="0" Stretched="True"'),
        band("TfrxGroupFooter", "GroupFooter4", 240, 28, type_foot),
        band("TfrxReportSummary", "ReportSummary6", 290, summary_h, summary),
        band("TfrxPageFooter", "PageFooter7", 320 + summary_h, 26, page_footer(d)),
    ]
    variables = HEADER_VARS + ["GroupNo", "RentCost", "RentCostNotax", "RentCostNotaxT", "ServicesCost", "Discounts",
                               "Tax_Balady_amount", "Tax_Balady_Perc", "AddedTaxamount", "Added_Tax_Perc",
                               "AddedTaxamount2", "Added_Tax_Perc2", "RentDue", "TotalCredits", "Balance",
                               "BalanceLblA", "BalanceLblE", "IncDecDaysLbl", "ShowHijriInReport"]
    return layout_tools.landscape_list("Group rent invoice", variables, bands)


def main():
    folder = Path(__file__).resolve().parent.parent / "files" / "Reports"
    for name, make in [("470", lambda e: reserved_units(e, False)), ("472", lambda e: reserved_units(e, True)),
                       ("471", group_rent)]:
        (folder / f"{name}.fr3").write_text(make(False), encoding="utf-8")
        (folder / f"{name}_e.fr3").write_text(make(True), encoding="utf-8")


if __name__ == "__main__":
    main()
