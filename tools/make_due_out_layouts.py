#!/usr/bin/env python3
"""Writes the layouts of the units-due-out list: files/Reports/Checkout_units_today.fr3 (Arabic, right
to left) and Checkout_units_today_e.fr3 (English). Run from the repository's root after a change."""

from pathlib import Path
from xml.sax.saxutils import quoteattr

WIDTH = 1046.9
DARK, MUTED, INK, RULE, WHITE, SHADE = 6240799, 8417899, 1710618, 13419192, 16777215, 16447219

# Field, English title, Arabic title, width, alignment of the values, money.
COLUMNS = [
    ("AUnitID", "Unit", "الوحدة", 60, "haCenter", False),
    (("BNameE", "BNameA"), "Unit type", "نوع الوحدة", 110, "haLeft", False),
    ("eCustName", "Guest", "النزيل", 206.9, "haLeft", False),
    ("Bill_id", "Bill", "الفاتورة", 70, "haCenter", False),
    ("DDateIn", "Date in", "الوصول", 80, "haCenter", False),
    ("DDateInH", "Date in H", "الوصول هـ", 80, "haCenter", False),
    ("DDateOut", "Date out", "المغادرة", 80, "haCenter", False),
    ("DDateOutH", "Date out H", "المغادرة هـ", 80, "haCenter", False),
    ("Total_Cost", "Total", "الإجمالي", 90, "haRight", True),
    ("Credits", "Paid", "المدفوع", 90, "haRight", True),
    ("FinalDues", "Dues", "المتبقي", 100, "haRight", True),
]

counter = 0


def name(kind):
    global counter
    counter += 1
    return f"{kind}{counter}"


def memo(left, top, width, height, text, arabic, *, size=-10, color=INK, bold=False, align="haCenter",
         font=None, frame=None, fill=None, money=False, stretch=False):
    font = font or ("Noto Naskh Arabic" if arabic else "Arial")
    if arabic and align == "haLeft":
        align = "haRight"
    attrs = [
        f'Name="{name("Memo")}"', f'Left="{left:.1f}"', f'Top="{top}"', f'Width="{width}"', f'Height="{height}"',
        'Font.Charset="1"', f'Font.Color="{color}"', f'Font.Height="{size}"', f'Font.Name="{font}"',
        f'Font.Style="{1 if bold else 0}"', f'HAlign="{align}"', 'VAlign="vaCenter"',
        f'RTLReading="{"True" if arabic else "False"}"', 'WordWrap="False"', 'GapX="4"',
    ]
    if frame is not None:
        attrs += ['Frame.Typ="15"', 'Frame.Width="0.5"', f'Frame.Color="{frame}"']
    if fill is not None:
        attrs.append(f'Fill.BackColor="{fill}"')
    if stretch:
        attrs.append('StretchMode="smMaxHeight"')
    if money:
        attrs += ['DisplayFormat.FormatStr="#,##0.00"', 'DisplayFormat.Kind="fkNumeric"']
    attrs.append(f"Text={quoteattr(text)}")
    return "      <TfrxMemoView " + " ".join(attrs) + "/>"


def line(top, color, width):
    return (f'      <TfrxLineView Name="{name("Line")}" Left="0" Top="{top}" Width="{WIDTH}" Height="0" '
            f'Frame.Color="{color}" Frame.Width="{width}" Diagonal="False"/>')


def place(left, width, arabic):
    return WIDTH - left - width if arabic else left


def layout(arabic):
    global counter
    counter = 0
    out = ['<?xml version="1.0" encoding="utf-8"?>',
           '<TfrxReport Version="6.9" ReportOptions.Name="Units due out">',
           '  <Datasets>', '    <item DataSet="dr1" DataSetName="db"/>', '  </Datasets>', '  <Variables>',
           '    <item Name=" Header"/>']
    for v in ("FirmName", "FirmNamee", "Address", "Addresse", "Phone", "Phonee", "AppName", "ShowHijriInReport"):
        out.append(f'    <item Name="{v}" Value="\'\'"/>')
    out += ['  </Variables>', '  <TfrxDataPage Name="Data" Height="1000" Left="0" Top="0" Width="1000"/>',
            '  <TfrxReportPage Name="Page1" PaperWidth="297" PaperHeight="210" PaperSize="9" '
            'Orientation="poLandscape" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">']

    out.append(f'    <TfrxPageHeader Name="{name("PageHeader")}" Left="0" Top="16" Width="{WIDTH}" Height="100">')
    right = WIDTH - 360
    out.append(memo(right, 0, 360, 24, "[FirmName]", True, size=-16, color=DARK, bold=True, align="haRight"))
    out.append(memo(right, 24, 360, 16, "[Address]", True, color=MUTED, align="haRight", font="Arial"))
    out.append(memo(right, 40, 360, 16, "[Phone]", True, color=MUTED, align="haRight", font="Arial"))
    out.append(memo(0, 0, 360, 24, "[FirmNamee]", False, size=-16, color=DARK, bold=True, align="haLeft"))
    out.append(memo(0, 24, 360, 16, "[Addresse]", False, color=MUTED, align="haLeft"))
    out.append(memo(0, 40, 360, 16, "[Phonee]", False, color=MUTED, align="haLeft"))
    title = "الوحدات التى ستغادر اليوم" if arabic else "Units due out"
    printed = "تاريخ الطباعة: [Date]" if arabic else "Printed: [Date]"
    out.append(memo((WIDTH - 400) / 2, 48, 400, 28, title, arabic, size=-19, color=DARK, bold=True))
    out.append(memo((WIDTH - 400) / 2, 76, 400, 16, printed, arabic, color=MUTED, font="Arial"))
    out.append(line(96, DARK, 2))
    out.append('    </TfrxPageHeader>')

    out.append(f'    <TfrxHeader Name="{name("Header")}" Left="0" Top="140" Width="{WIDTH}" Height="26" '
               'ReprintOnNewPage="True">')
    left = 0.0
    for field, english, arabic_title, width, _, _ in COLUMNS:
        out.append(memo(place(left, width, arabic), 0, width, 26, arabic_title if arabic else english, arabic,
                        color=WHITE, bold=True, frame=WHITE, fill=DARK))
        left += width
    out.append('    </TfrxHeader>')

    data = name("MasterData")
    out.append(f'    <TfrxMasterData Name="{data}" Left="0" Top="188" Width="{WIDTH}" Height="20" DataSet="dr1" '
               'DataSetName="db" RowCount="0" Stretched="True">')
    left = 0.0
    for field, _, _, width, align, money in COLUMNS:
        if isinstance(field, tuple):
            field = field[1] if arabic else field[0]
        out.append(memo(place(left, width, arabic), 0, width, 20, f'[db."{field}"]', arabic, align=align,
                        frame=RULE, money=money, stretch=True, font="Noto Naskh Arabic" if arabic else "Arial"))
        left += width
    out.append('    </TfrxMasterData>')

    out.append(f'    <TfrxReportSummary Name="{name("ReportSummary")}" Left="0" Top="230" Width="{WIDTH}" '
               'Height="40">')
    out.append(line(4, DARK, 2))
    count = ("عدد الوحدات: " if arabic else "Number of units: ") + f"[COUNT({data})]"
    out.append(memo(place(0, 400, arabic), 10, 400, 22, count, arabic, size=-11, color=DARK, bold=True,
                    align="haLeft"))
    dues_left = WIDTH - 100
    out.append(memo(place(dues_left - 120, 120, arabic), 10, 120, 22, "إجمالي المتبقي" if arabic else "Total dues",
                    arabic, size=-11, color=DARK, bold=True, align="haRight"))
    out.append(memo(place(dues_left, 100, arabic), 10, 100, 22, f'[SUM(<db."FinalDues">,{data})]', arabic, size=-11,
                    bold=True, align="haRight", frame=DARK, fill=SHADE, money=True, font="Arial"))
    out.append('    </TfrxReportSummary>')

    out.append(f'    <TfrxPageFooter Name="{name("PageFooter")}" Left="0" Top="300" Width="{WIDTH}" Height="26">')
    out.append(line(2, RULE, 1))
    page = "صفحة [Page#] من [TotalPages#]" if arabic else "Page [Page#] of [TotalPages#]"
    out.append(memo((WIDTH - 200) / 2, 6, 200, 18, page, arabic, size=-9, color=MUTED))
    out.append(memo(place(0, 300, arabic), 6, 300, 18, "[AppName]", arabic, size=-9, color=MUTED, align="haLeft"))
    out.append('    </TfrxPageFooter>')
    out += ['  </TfrxReportPage>', '</TfrxReport>', '']
    return "\n".join(out)


if __name__ == "__main__":
    folder = Path("files/Reports")
    (folder / "Checkout_units_today.fr3").write_text(layout(True), encoding="utf-8")
    (folder / "Checkout_units_today_e.fr3").write_text(layout(False), encoding="utf-8")
