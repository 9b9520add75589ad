#!/usr/bin/env python3
"""Writes the layouts of files/Reports for a rent's papers: 434 (the rent contract of one stay period) and 445
(the insurance statement of a bill), each with its English "_e" twin, both on A4 in the look of the stay
invoices. The Arabic layout reads right to left; the English one is the same drawing mirrored, except the
firm header, which keeps the Arabic names on the right and the English ones on the left in both.

The contract's body is one data band over "db", which holds one row per companion of the stay period, so a
period with two companions prints two contracts, each on its own page.

Run from the repository root: tools/make_contract_layouts.py
"""

from pathlib import Path
from xml.sax.saxutils import quoteattr

import layout_tools
from layout_tools import GREY, INK, NAVY, PANEL, RED, SHADE, by_lang, f, table, tr

W = 718.1  # printable width of an A4 portrait page with 10 mm margins, in layout pixels
MONEY = "%2.2n"
NUM = {"fmt": MONEY, "align": "center", "rtl": False}
CENTER = {"align": "center", "rtl": False}


def Drawing(english):
    return layout_tools.Drawing(english, W)


def firm(d):
    # The firm: Arabic names on the right, English on the left, in both languages.
    d.memo(368.1, 0, 350, 26, "[FirmName]", size=18, bold=True, color=NAVY, align="right", rtl=True,
           font="Noto Naskh Arabic")
    d.memo(368.1, 26, 350, 17, "[Address]", size=10, color=GREY, align="right", rtl=True)
    d.memo(368.1, 43, 350, 17, "[Phone]", size=10, color=GREY, align="right", rtl=True)
    d.memo(0, 0, 350, 26, "[FirmNamee]", size=16, bold=True, color=NAVY, align="left", rtl=False)
    d.memo(0, 26, 350, 17, "[Addresse]", size=10, color=GREY, align="left", rtl=False)
    d.memo(0, 43, 350, 17, "[Phonee]", size=10, color=GREY, align="left", rtl=False)
    d.line(0, 66, W, weight=2)


def title(d, top, arabic, english):
    d.panel(249.05, top, 220, 40)
    if d.english:
        d.memo(249.05, top + 2, 220, 24, english.upper(), size=16, bold=True, color=NAVY, align="center")
        d.memo(249.05, top + 24, 220, 14, arabic, size=9, color=GREY, align="center", rtl=True)
    else:
        d.memo(249.05, top + 2, 220, 24, arabic, size=17, bold=True, color=NAVY, align="center",
               font="Noto Naskh Arabic")
        d.memo(249.05, top + 24, 220, 14, english.upper(), size=9, color=GREY, align="center", rtl=False)


def section(d, top, arabic, english):
    d.memo(d.left(0, W), top, W, 22, tr(d, arabic, english), size=12, bold=True, color=NAVY)
    d.line(0, top + 22, W, weight=1)
    return top + 26


def cells(d, top, items, height=22):
    """A row of labelled cells: (Arabic label, English label, label width, value, value width or None for the
    rest of the line, options)."""
    d.row(top, height, [(tr(d, la, le), v, lw, vw, opts) for la, le, lw, v, vw, opts in items], size=11,
          label_size=10, wrap=height > 22)
    return top + height


def db(name):
    return f("db", name)


def contract_body(d):
    y = 0
    title(d, y, "عقد إيجار وحدة سكنية", "Rent contract")
    hijri_label, hijri = layout_tools.hijri_date(d, '<db."DateInH">')
    d.memo(d.left(0, 95), y, 95, 20, tr(d, "رقم العقد", "Contract No."), size=10, bold=True, frame=True, fill=SHADE)
    d.memo(d.left(95, 130), y, 130, 20, '[db."Bill_id"]-[db."Row_id"]', size=11, bold=True, color=RED, frame=True,
           align="center", rtl=False)
    d.memo(d.left(0, 95), y + 20, 95, 20, tr(d, "تاريخ العقد", "Date"), size=10, bold=True, frame=True, fill=SHADE)
    d.memo(d.left(95, 130), y + 20, 130, 20, db("DateIn"), size=11, frame=True, align="center", rtl=False)
    d.memo(d.left(W - 225, 95), y, 95, 20, tr(d, "الموظف", "Employee"), size=10, bold=True, frame=True, fill=SHADE)
    d.memo(d.left(W - 130, 130), y, 130, 20, db("UserName"), size=11, frame=True, align="center")
    d.memo(d.left(W - 225, 95), y + 20, 95, 20, hijri_label, size=10, bold=True, frame=True, fill=SHADE)
    d.memo(d.left(W - 130, 130), y + 20, 130, 20, hijri, size=11, frame=True, align="center", rtl=False)
    y = 52

    y = section(d, y, "بيانات المستأجر", "Tenant")
    name = by_lang("db", "NationalNameA", "NationalNameE")(d)
    y = cells(d, y, [("الاسم", "Name", 95, db("Cust_name"), 320, {"bold": True}),
                     ("الجنسية", "Nationality", 90, name, None, {})])
    y = cells(d, y, [("نوع الهوية", "ID type", 95, by_lang("db", "IDTypesNameA", "IDTypesNameE")(d), 150, {}),
                     ("رقم الهوية", "ID number", 80, db("ID_number"), 90, {"rtl": False}),
                     ("مصدرها", "Issued at", 80, db("ID_office"), None, {})])
    y = cells(d, y, [("تاريخ الإصدار", "Issued on", 95, db("ID_date"), 150, CENTER),
                     ("تاريخ الانتهاء", "Expires on", 80, db("ID_Exp_Date"), 90, CENTER),
                     ("تاريخ الميلاد", "Born on", 80, db("Birth_Date"), None, CENTER)])
    y = cells(d, y, [("المهنة", "Job", 95, by_lang("db", "JobsNameA", "JobsNameE")(d), 150, {}),
                     ("الجوال", "Mobile", 80, db("Phone_1"), 90, {"rtl": False}),
                     ("الديانة", "Religion", 80, by_lang("db", "ReligionNameA", "ReligionNameE")(d), None, {})])
    y = cells(d, y, [("العنوان", "Address", 95, db("Address"), None, {})])
    y = cells(d, y, [("الكفيل", "Sponsor", 95, db("SP_name"), 240, {}),
                     ("هاتفه", "Phone", 70, db("SP_Phone"), 100, {"rtl": False}),
                     ("عنوانه", "Address", 70, db("SP_address"), None, {})])
    y = cells(d, y, [("المرافق", "Companion", 95, db("Attend_name"), None, {})])

    y = section(d, y + 10, "بيانات الوحدة والإيجار", "Unit and rent")
    y = cells(d, y, [("الوحدة", "Unit", 95, db("Unit_id"), 80, {"bold": True, "align": "center", "rtl": False}),
                     ("نوع الوحدة", "Unit type", 80, by_lang("db", "UnitTypeNameA", "UnitTypeNameE")(d), 180, {}),
                     ("نوع الإيجار", "Rent by", 80, by_lang("db", "RateTypesNameA", "RateTypesNameE")(d), None, {})])
    y = cells(d, y, [("السعر", "Rate", 95, db("Rate"), 110, NUM),
                     ("المدة", "Term", 60, db("Freq"), 70, CENTER),
                     ("قيمة الفترة", "Period cost", 90, db("Cost"), 110, NUM),
                     ("التأمين", "Insurance", 70, db("Insurance_Amount"), None, NUM)])
    y = cells(d, y, [("السعر كتابةً", "Rate in words", 95, "[_RateCostWords]", None, {"size": 10})], height=32)

    y = section(d, y + 10, "مدة الإقامة", "Stay")
    y = cells(d, y, [("أول دخول", "First arrival", 95, "[DayNameIN]", 90, {"align": "center"}),
                     ("", "", 0, "[CommingDateIN]", 110, {"fmt": "date", "align": "center", "rtl": False}),
                     ("الساعة", "At", 60, "[CommingTimeIN]", None, CENTER)])
    y = cells(d, y, [("دخول الفترة", "Period from", 95, db("DateIn"), 200, CENTER),
                     ("الساعة", "At", 60, db("sTimeIN"), None, CENTER)])
    y = cells(d, y, [("الخروج", "Check-out", 95, "[DayNameOut]", 90, {"align": "center"}),
                     ("", "", 0, db("Dateout"), 110, CENTER),
                     ("الساعة", "At", 60, db("STimeout"), None, CENTER)])
    moved = tr(d, "[IIF(<FromUnit> = '', 'لا يوجد', <FromUnit> + ' - ' + <UnitTypeNameA>)]",
               "[IIF(<FromUnit> = '', 'None', <FromUnit> + ' - ' + <UnitTypeNameE>)]")
    y = cells(d, y, [("منقول من الوحدة", "Moved from unit", 95, moved, 200, {}),
                     ("قيمة الفترة السابقة", "Its cost", 110, "[LastRentCost]", None, NUM)])

    y = section(d, y + 10, "المبالغ", "Amounts")
    y = cells(d, y, [("إجمالي الإيجار", "Total rent", 95, db("BillsATotalCost"), 150, NUM),
                     ("المدفوع", "Paid", 80, db("BillsACredits"), 110, NUM),
                     ("تأمين مدفوع", "Insurance paid", 90, db("InsuranceCredits"), None, NUM)])
    y = cells(d, y, [("الإجمالي كتابةً", "Total in words", 95, "[_RentTotalCostWords]", None, {"size": 10})],
              height=32)
    y = cells(d, y, [("المدفوع كتابةً", "Paid in words", 95, "[_Words]", None, {"size": 10})], height=32)
    y = cells(d, y, [("ملاحظات", "Remarks", 95, db("VoucherRemarks"), None, {"size": 10})])

    y = section(d, y + 10, "الشروط", "Terms")
    terms = tr(d, ("1. يلتزم المستأجر بأنظمة المنشأة والمحافظة على محتويات الوحدة، ويتحمل قيمة أي تلفيات.",
                   "2. يحسب يوم إضافي عند تجاوز وقت الخروج المحدد.",
                   "3. يسترد التأمين عند المغادرة بعد خصم التلفيات إن وجدت."),
               ("1. The tenant keeps the house rules, looks after the unit's contents and pays for any damage.",
                "2. Staying past the check-out time counts an extra day.",
                "3. The insurance is paid back on leaving, less any damages."))
    for line in terms:
        d.memo(d.left(0, W), y, W, 20, line, size=10)
        y += 20

    y += 20
    third = W / 3
    for i, (sign_a, sign_e, value) in enumerate((("المستأجر", "Tenant", db("Cust_name")),
                                                  ("الموظف", "Employee", db("UserName")),
                                                  ("إدارة المنشأة", "Management", ""))):
        x = d.left(third * i + 14.4, third - 28.8)
        d.memo(x, y, round(third - 28.8, 2), 22, tr(d, sign_a, sign_e), size=12, bold=True, color=NAVY,
               align="center")
        d.memo(x, y + 22, round(third - 28.8, 2), 20, value, size=10, align="center")
        d.line(round(x + 10, 2), y + 70, round(third - 48.8, 2), color=GREY)
    return d.take(), y + 80


def footer(d):
    d.line(0, 0, W)
    d.memo(d.left(0, 300), 4, 300, 16, "[AppName]", size=8, color=GREY, rtl=False)
    d.memo(d.left(W - 300, 300), 4, 300, 16, tr(d, "صفحة [Page#] من [TotalPages#]", "Page [Page#] of [TotalPages#]"),
           size=8, color=GREY, align="end")
    return d.take()


def report(name, datasets, variables, bands):
    var_items = "\n    ".join(f'<item Name="{v}" Value="\'\'"/>' for v in variables)
    sets = "\n    ".join(f'<item DataSet="dr{i}" DataSetName="{ds}"/>' for i, ds in enumerate(datasets, 1))
    body = "\n    ".join(bands)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9" ReportOptions.Name={quoteattr(name)} ScriptLanguage="PascalScript" ScriptText.Text="begin&#13;&#10;&#13;&#10;end.">
  <Datasets>
    {sets}
  </Datasets>
  <Variables>
    <item Name=" Header"/>
    {var_items}
  </Variables>
  <TfrxDataPage Name="Data" Height="1000" Left="0" Top="0" Width="1000"/>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    {body}
  </TfrxReportPage>
</TfrxReport>
"""


HEADER = ["FirmName", "FirmNamee", "Address", "Addresse", "Phone", "Phonee", "AppName", "ShowHijriInReport"]


def contract(english):
    d = Drawing(english)
    firm(d)
    head = d.take()
    body, body_h = contract_body(d)
    foot = footer(d)
    bands = [f'<TfrxPageHeader Name="PageHeader1" Left="0" Top="0" Width="{W}" Height="76">\n      {head}\n'
             f'    </TfrxPageHeader>',
             f'<TfrxMasterData Name="MasterData1" Left="0" Top="100" Width="{W}" Height="{body_h}" DataSet="dr1" '
             f'DataSetName="db" StartNewPage="True">\n      {body}\n    </TfrxMasterData>',
             f'<TfrxPageFooter Name="PageFooter1" Left="0" Top="{body_h + 120}" Width="{W}" Height="22">\n'
             f'      {foot}\n    </TfrxPageFooter>']
    variables = HEADER + ["DayNameIN", "DayNameOut", "CommingDateIN", "CommingTimeIN", "HourIN", "MinuteIN",
                          "HourOUT", "MinuteOUT", "FromUnit", "ToUnit", "UnitTypeNameA", "UnitTypeNameE",
                          "LastRentCost", "LastRentDateOut", "_IncDay", "_IncMonth", "_Words", "_RateCostWords",
                          "_RentTotalCostWords"]
    return report("Rent contract" if english else "عقد إيجار", ["db"], variables, bands)


def statement_title(d):
    firm(d)
    title(d, 76, "كشف التأمين", "Insurance statement")
    hijri_label, hijri = layout_tools.hijri_date(d, '<db1."BilldateH">')
    near = [(tr(d, "رقم الفاتورة", "Invoice No."), '[db1."Bill_id"]', {"color": RED, "bold": True}),
            (tr(d, "تاريخ الفاتورة", "Invoice date"), f("db1", "Billdate"), {})]
    far = [(tr(d, "طبع في", "Printed"), "[Date] [Time]"), (hijri_label, hijri)]
    for i, (label, value, opts) in enumerate(near):
        top = 76 + 22 * i
        d.memo(d.left(0, 95), top, 95, 22, label, size=10, bold=True, frame=True, fill=SHADE)
        d.memo(d.left(95, 130), top, 130, 22, value, size=11, bold=opts.get("bold", False),
               color=opts.get("color", INK), frame=True, align="center", rtl=False)
    for i, (label, value) in enumerate(far):
        top = 76 + 22 * i
        d.memo(d.left(W - 225, 95), top, 95, 22, label, size=10, bold=True, frame=True, fill=SHADE)
        d.memo(d.left(W - 130, 130), top, 130, 22, value, size=11, frame=True, align="center", rtl=False)
    d.memo(d.left(0, 95), 130, 95, 24, tr(d, "اسم النزيل", "Guest"), size=10, bold=True, frame=True, fill=SHADE)
    d.memo(d.left(95, W - 95), 130, round(W - 95, 2), 24, f("db1", "Cust_name"), size=12, bold=True, frame=True)
    return d.take(), 164


def statement_totals(d):
    # The print fills in what the guest paid as insurance and what refunds gave back, and the balance with its
    # label: still held, or owed by the guest when the damages passed the insurance.
    rows = [("قيمة الإيجار والخدمات (بدون الضريبة)", "Rent and services (before tax)", "[RentCost]", False),
            ("التأمين المدفوع", "Insurance paid", "[InsurancePaid]", False),
            ("التأمين المسترد", "Insurance paid back", "[InsurancePaidBack]", False),
            ("المخصوم للتلفيات", "Deducted for damages", '[db1."InsuranceDebits"]', True),
            ("[BalanceLabel]", "[BalanceLabel]", "[BalanceAmount]", True)]
    y = 10
    for label_a, label_e, value, big in rows:
        d.memo(d.left(0, 260), y, 260, 22, tr(d, label_a, label_e), size=10, bold=True, frame=True,
               fill=PANEL if big else SHADE)
        d.memo(d.left(260, 150), y, 150, 22, value, size=12 if big else 11, bold=big, color=NAVY if big else INK,
               frame=True, fmt=MONEY, align="center", rtl=False)
        y += 22
    return d.take(), y + 10


def statement(english):
    d = Drawing(english)
    head, head_h = statement_title(d)
    bands = [f'<TfrxPageHeader Name="PageHeader1" Left="0" Top="0" Width="{W}" Height="{head_h}">\n      {head}\n'
             f'    </TfrxPageHeader>']
    top = head_h + 20
    sections = [
        ("db3", table(d, tr(d, "التلفيات", "Damages"), [
            ("التاريخ", "Date", 90, f("db3", "Damagedate"), CENTER),
            ("البيان", "Description", None, by_lang("db3", "DamageDescription_a", "DamageDescription_e"), {}),
            ("النوع", "Cost type", 110, by_lang("db3", "CostNameA", "CostNameE"), {}),
            ("الكمية", "Qty", 50, f("db3", "Qty"), {"fmt": "%g", "align": "center", "rtl": False}),
            ("السعر", "Price", 80, f("db3", "Cost"), NUM),
            ("الإجمالي", "Total", 90, f("db3", "Gross"), NUM)])),
        ("db4", table(d, tr(d, "سندات التأمين", "Insurance vouchers"), [
            ("رقم السند", "Voucher", 60, f("db4", "Voucher_id"), CENTER),
            ("التاريخ", "Date", 110, '[db4."Voucherdate"] [db4."Vouchertime"]', CENTER),
            ("النوع", "Type", 120, by_lang("db4", "VoucherTypeNameA", "VoucherTypeNameE"), {}),
            ("طريقة الدفع", "Pay method", 90, by_lang("db4", "PayMethodNameA", "PayMethodNameE"), {}),
            ("البيان", "Remarks", None, f("db4", "Remarks"), {"size": 9}),
            ("قبض", "Received", 80, f("db4", "Credits"), NUM),
            ("صرف", "Paid back", 80, f("db4", "Debits"), NUM)])),
    ]
    for i, (ds, (head, cells_)) in enumerate(sections, 1):
        bands.append(f'<TfrxHeader Name="Header{i}" Left="0" Top="{top}" Width="{W}" Height="44" '
                     f'ReprintOnNewPage="True">\n      {head}\n    </TfrxHeader>')
        bands.append(f'<TfrxMasterData Name="MasterData{i}" Left="0" Top="{top + 60}" Width="{W}" Height="20" '
                     f'DataSet="dr{i + 1}" DataSetName="{ds}" Stretched="True">\n      {cells_}\n'
                     f'    </TfrxMasterData>')
        bands.append(f'<TfrxFooter Name="Footer{i}" Left="0" Top="{top + 90}" Width="{W}" Height="8">\n'
                     f'    </TfrxFooter>')
        top += 110
    summary, summary_h = statement_totals(d)
    bands.append(f'<TfrxReportSummary Name="ReportSummary1" Left="0" Top="{top + 20}" Width="{W}" '
                 f'Height="{summary_h}">\n      {summary}\n    </TfrxReportSummary>')
    foot = footer(d)
    bands.append(f'<TfrxPageFooter Name="PageFooter1" Left="0" Top="{top + summary_h + 40}" Width="{W}" '
                 f'Height="22">\n      {foot}\n    </TfrxPageFooter>')
    return report("Insurance statement" if english else "كشف التأمين", ["db1", "db3", "db4"],
                  HEADER + ["RentCost", "InsurancePaid", "InsurancePaidBack", "BalanceLabel", "BalanceAmount"], bands)


if __name__ == "__main__":
    folder = Path(__file__).resolve().parent.parent / "files" / "Reports"
    for name, make in (("434", contract), ("445", statement)):
        (folder / f"{name}.fr3").write_text(make(False), encoding="utf-8")
        (folder / f"{name}_e.fr3").write_text(make(True), encoding="utf-8")
