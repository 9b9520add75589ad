#!/usr/bin/env python3
"""Writes the stay invoice layouts of files/Reports: 403 (the invoice of an open bill) and 467 (the final
invoice of a checked-out bill), each with its English "_e" twin. Both are tax invoices on A4: the firm with
its VAT number, the invoice and guest details, the stay periods, services, damages, vouchers and insurance
vouchers, the totals with their taxes, the total in words and the e-invoice QR code. The Arabic layout reads
right to left; the English one is the same drawing mirrored, except the firm header, which keeps the Arabic
names on the right and the English ones on the left in both.

Run from the repository root: tools/make_invoice_layouts.py
"""

from pathlib import Path
from xml.sax.saxutils import quoteattr

import layout_tools
from layout_tools import GREY, INK, NAVY, PANEL, RED, SHADE, by_lang, f, table, tr

W = 718.1  # printable width of an A4 portrait page with 10 mm margins, in layout pixels


def Drawing(english):
    return layout_tools.Drawing(english, W)


MONEY = "%2.2n"


def header(d, final):
    # The firm: Arabic names on the right, English on the left, in both languages.
    d.memo(368.1, 0, 350, 26, "[FirmName]", size=18, bold=True, color=NAVY, align="right", rtl=True,
           font="Noto Naskh Arabic")
    d.memo(368.1, 26, 350, 17, "[Address]", size=10, color=GREY, align="right", rtl=True)
    d.memo(368.1, 43, 350, 17, "[Phone]", size=10, color=GREY, align="right", rtl=True)
    d.memo(368.1, 60, 350, 18, "الرقم الضريبي: [TaxNumber]", size=11, bold=True, align="right", rtl=True)
    d.memo(0, 0, 350, 26, "[FirmNamee]", size=16, bold=True, color=NAVY, align="left", rtl=False)
    d.memo(0, 26, 350, 17, "[Addresse]", size=10, color=GREY, align="left", rtl=False)
    d.memo(0, 43, 350, 17, "[Phonee]", size=10, color=GREY, align="left", rtl=False)
    d.memo(0, 60, 350, 18, "VAT No.: [TaxNumber]", size=11, bold=True, align="left", rtl=False)
    d.line(0, 84, W, weight=2)
    sub_a, sub_e = ("فاتورة نهائية", "Final stay invoice") if final else ("فاتورة إقامة", "Stay invoice")
    d.panel(249.05, 94, 220, 52)
    if d.english:
        d.memo(249.05, 96, 220, 28, "TAX INVOICE", size=17, bold=True, color=NAVY, align="center")
        d.memo(249.05, 124, 220, 18, f"{sub_e} – فاتورة ضريبية", size=10, color=GREY, align="center")
    else:
        d.memo(249.05, 96, 220, 28, "فاتورة ضريبية", size=19, bold=True, color=NAVY, align="center",
               font="Noto Naskh Arabic")
        d.memo(249.05, 124, 220, 18, f"{sub_a} – TAX INVOICE", size=10, color=GREY, align="center")
    hijri_label, hijri = layout_tools.hijri_date(d, '<db1."Bill_dateH">')
    near = [(tr(d, "رقم الفاتورة", "Invoice No."), '[db1."Bill_id"]', {"color": RED, "bold": True, "fmt": "#0"}),
            (tr(d, "تاريخ الفاتورة", "Invoice date"), f("db1", "Bill_date"), {}),
            (hijri_label, hijri, {})]
    for i, (label, value, opts) in enumerate(near):
        top = 94 + 22 * i
        d.memo(d.left(0, 95), top, 95, 22, label, size=10, bold=True, frame=True, fill=SHADE)
        d.memo(d.left(95, 130), top, 130, 22, value, size=11, bold=opts.get("bold", False),
               color=opts.get("color", INK), frame=True, align="center", rtl=False, fmt=opts.get("fmt"))
    if final:
        far = [(tr(d, "الوحدة", "Unit"), "[LastUnitID]"), (tr(d, "عدد الأيام", "Days"), "[DaysNo]"),
               (tr(d, "الموظف", "Cashier"), "[UserName]")]
    else:
        far = [(tr(d, "طبعت في", "Printed"), "[Date] [Time]")]
    for i, (label, value) in enumerate(far):
        top = 94 + 22 * i
        d.memo(d.left(W - 225, 95), top, 95, 22, label, size=10, bold=True, frame=True, fill=SHADE)
        d.memo(d.left(W - 130, 130), top, 130, 22, value, size=11, frame=True, align="center", rtl=False)
    # The guest.
    y = 166
    d.memo(d.left(0, 95), y, 95, 24, tr(d, "اسم النزيل", "Guest"), size=10, bold=True, frame=True, fill=SHADE)
    if final:
        nat = f("db1", "NationalNameE" if d.english else "NationalNameA")
        d.memo(d.left(95, 303), y, 303, 24, f("db1", "Cust_name"), size=12, bold=True, frame=True)
        d.memo(d.left(398, 80), y, 80, 24, tr(d, "الجنسية", "Nationality"), size=10, bold=True, frame=True,
               fill=SHADE)
        d.memo(d.left(478, W - 478), y, round(W - 478, 2), 24, nat, size=11, frame=True)
        y += 24
        d.memo(d.left(0, 95), y, 95, 24, tr(d, "الرقم الضريبي للنزيل", "Guest VAT No."), size=9, bold=True,
               frame=True, fill=SHADE)
        d.memo(d.left(95, 303), y, 303, 24, f("db1", "VAT_NO"), size=11, frame=True, rtl=False)
        d.memo(d.left(398, 80), y, 80, 24, tr(d, "الدخول", "Arrival"), size=10, bold=True, frame=True, fill=SHADE)
        d.memo(d.left(478, 120), y, 120, 24, "[FirstDateIN]", size=11, frame=True, rtl=False, align="center",
               fmt="date")
        d.memo(d.left(598, W - 598), y, round(W - 598, 2), 24, "[FirstTimeIN]", size=11, frame=True, rtl=False,
               align="center")
        y += 24
        d.memo(d.left(398, 80), y, 80, 24, tr(d, "المغادرة", "Departure"), size=10, bold=True, frame=True,
               fill=SHADE)
        d.memo(d.left(478, 120), y, 120, 24, "[LastDateOut]", size=11, frame=True, rtl=False, align="center",
               fmt="date")
        d.memo(d.left(598, W - 598), y, round(W - 598, 2), 24, "[LastTimeOut]", size=11, frame=True, rtl=False,
               align="center")
    else:
        d.memo(d.left(95, W - 95), y, round(W - 95, 2), 24, f("db1", "Cust_name"), size=12, bold=True, frame=True)
    return d.take(), y + 24 + 8


NUM = {"fmt": MONEY, "align": "center", "rtl": False}
CENTER = {"align": "center", "rtl": False}


def stays_table(d, final):
    # The unit cell keeps these texts exactly: the print annexes the attached or main room to them.
    unit = '[db2."Unit_id"]: [db2."UnitTypeNamee"]' if d.english else '[db2."Unit_id"]:[db2."UnitTypeNameA"]'
    note = by_lang("db2", "RemarkNoteA", "RemarkNoteE")
    columns = [("الوحدة", "Unit", 110, unit, {}),
               ("الدخول", "Check-in", 88, '[db2."DateIn"] [db2."Timein"]', CENTER),
               ("الخروج", "Check-out", 88, '[db2."Dateout"] [db2."Timeout"]', CENTER),
               ("نوع السعر", "Rate type", 55, by_lang("db2", "RateTypeNameA", "rateTypeNameE"), {"align": "center"}),
               ("السعر", "Rate", 62, f("db2", "Rate"), NUM),
               ("المدة", "Term", 40, f("db2", "Freq"), CENTER)]
    if final:
        columns.append(("الأيام", "Days", 36, f("db2", "ResRoomDaysNo"), CENTER))
    columns += [("المبلغ", "Amount", 72, f("db2", "Cost"), NUM),
                ("سعر اليوم", "Day rate", 60, f("db2", "DayCost"), NUM),
                ("ملاحظات", "Notes", None, note, {"size": 9})]
    return table(d, tr(d, "فترات الإقامة", "Stay periods"), columns)


def services_table(d):
    return table(d, tr(d, "الخدمات", "Services"), [
        ("التاريخ", "Date", 110, '[db3."servicedate"] [db3."Servicetime"]', CENTER),
        ("الخدمة", "Service", None, by_lang("db3", "ServiceNameA", "ServiceNameE"), {}),
        ("الكمية", "Qty", 70, f("db3", "Qty"), {"fmt": "%g", "align": "center", "rtl": False}),
        ("السعر", "Price", 100, f("db3", "Cost"), NUM),
        ("الإجمالي", "Total", 110, f("db3", "NetCost"), NUM)])


def damages_table(d):
    return table(d, tr(d, "التلفيات", "Damages"), [
        ("التاريخ", "Date", 110, '[db5."Damagedate"] [db5."Damagetime"]', CENTER),
        ("البيان", "Description", None, by_lang("db5", "DamageDescription_a", "DamageDescription_e"), {}),
        ("النوع", "Cost type", 110, by_lang("db5", "CostNameA", "CostNameE"), {}),
        ("الكمية", "Qty", 50, f("db5", "Qty"), {"fmt": "%g", "align": "center", "rtl": False}),
        ("السعر", "Price", 80, f("db5", "Cost"), NUM),
        ("الإجمالي", "Total", 90, f("db5", "Gross"), NUM)])


def vouchers_table(d, ds, caption):
    return table(d, caption, [
        ("رقم السند", "Voucher", 60, f(ds, "Voucher_id"), CENTER),
        ("التاريخ", "Date", 110, f'[{ds}."Voucherdate"] [{ds}."Vouchertime"]', CENTER),
        ("النوع", "Type", 120, by_lang(ds, "VoucherTypeNameA", "VoucherTypeNameE"), {}),
        ("طريقة الدفع", "Pay method", 100, by_lang(ds, "PayMethodNameA", "PayMethodNameE"), {}),
        ("البيان", "Remarks", None, f(ds, "Remarks"), {"size": 9}),
        ("دائن", "Credit", 80, f(ds, "Credits"), NUM),
        ("مدين", "Debit", 80, f(ds, "Debits"), NUM)])


def totals(d, final):
    if final:
        rows = [("الإقامة", "Stay", "[RentCost]"),
                ("الخدمات", "Services", "[ServicesCost]"),
                ("الخصم", "Discount", '[db1."Special_disc"]'),
                ("الإجمالي قبل الضريبة", "Total before VAT", "[TotalRentCost]"),
                ("ضريبة القيمة المضافة [Taxpercentage]%", "VAT [Taxpercentage]%", '[db1."Added_Tax_amount"]'),
                ("الضريبة الثانية", "Second tax", '[db1."Added_Tax_amount2"]'),
                ("رسوم البلدية", "Municipality fee", '[db1."Tax_Balady_amount"]'),
                ("الإجمالي شامل الضريبة", "Total incl. VAT", "[NetTotalRentCost]"),
                ("المدفوع", "Paid", "[<TotalCredits> - <TotalDebits>]"),
                ("المتبقي", "Balance due", "[<NetTotalRentCost> - <TotalCredits> + <TotalDebits>]")]
        grand = 7
    else:
        rows = [("الإجمالي قبل الضريبة", "Total before VAT", "[RentCostNotax]"),
                ("ضريبة القيمة المضافة [Taxpercentage]%", "VAT [Taxpercentage]%", '[db1."Added_Tax_amount"]'),
                ("رسوم البلدية", "Municipality fee", '[db1."Tax_Balady_amount"]'),
                ("الإجمالي شامل الضريبة", "Total incl. VAT", "[RentCost]"),
                ("المدفوع", "Paid", '[db1."Credits"]'),
                ("المتبقي", "Balance due", '[<RentCost> - <db1."Credits">]')]
        grand = 3
    y = 10
    for i, (label_a, label_e, value) in enumerate(rows):
        big = i == grand
        d.memo(d.left(0, 200), y, 200, 22, tr(d, label_a, label_e), size=11 if big else 10, bold=True,
               frame=True, fill=PANEL if big else SHADE)
        d.memo(d.left(200, 150), y, 150, 22, value, size=12 if big else 11, bold=big, color=NAVY if big else INK,
               frame=True, fmt=MONEY, align="center", rtl=False)
        y += 22
    d.memo(d.left(0, 350), y + 6, 350, 44, "[_Words]", size=10, color=NAVY, wrap=True)
    d.memo(d.left(W - 140, 140), 10, 140, 18, tr(d, "رمز الفاتورة الإلكترونية", "E-invoice code"), size=9,
           color=GREY, align="center")
    d.qr(d.left(W - 130, 120), 30)
    return d.take(), max(y + 56, 170)


def footer(d):
    d.line(0, 0, W)
    d.memo(d.left(0, 300), 4, 300, 16, "[AppName]", size=8, color=GREY, rtl=False)
    d.memo(d.left(W - 300, 300), 4, 300, 16, tr(d, "صفحة [Page#] من [TotalPages#]", "Page [Page#] of [TotalPages#]"),
           size=8, color=GREY, align="end")
    return d.take()


VARIABLES = ["FirmName", "FirmNamee", "Address", "Addresse", "Phone", "Phonee", "AppName", "RentCost",
             "RentCostNotax", "TotalRentCost", "NetTotalRentCost", "ServicesCost", "TotalCredits", "TotalDebits",
             "LastUnitID", "FirstDateIN", "FirstTimeIN", "LastDateOut", "LastTimeOut", "DaysNo", "UserName",
             "LastRow", "IncDecDaysLbl", "TaxNumber", "VatNo", "ShowHijriInReport", "_Words"]


def layout(final, english):
    d = Drawing(english)
    title, title_h = header(d, final)
    bands = []
    top = title_h + 20
    sections = [("db2", stays_table(d, final)), ("db3", services_table(d)), ("db5", damages_table(d)),
                ("db4", vouchers_table(d, "db4", tr(d, "السندات", "Payments"))),
                ("db6", vouchers_table(d, "db6", tr(d, "سندات التأمين", "Insurance vouchers")))]
    for i, (ds, (head, cells)) in enumerate(sections, 1):
        bands.append(f'<TfrxHeader Name="Header{i}" Left="0" Top="{top}" Width="{W}" Height="44" '
                     f'ReprintOnNewPage="True">\n      {head}\n    </TfrxHeader>')
        bands.append(f'<TfrxMasterData Name="MasterData{i}" Left="0" Top="{top + 60}" Width="{W}" Height="20" '
                     f'DataSet="{ds}" DataSetName="{ds}" Stretched="True">\n      {cells}\n    </TfrxMasterData>')
        bands.append(f'<TfrxFooter Name="Footer{i}" Left="0" Top="{top + 90}" Width="{W}" Height="8">\n'
                     f'    </TfrxFooter>')
        top += 110
    summary, summary_h = totals(d, final)
    foot = footer(d)
    name = ("Final stay invoice" if final else "Stay invoice") if english else \
        ("فاتورة نهائية" if final else "فاتورة إقامة")
    var_items = "\n    ".join(f'<item Name="{v}" Value="\'\'"/>' for v in VARIABLES)
    datasets = "\n    ".join(f'<item DataSet="dr{i}" DataSetName="db{i}"/>' for i in range(1, 7))
    body = "\n    ".join(bands)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9" ReportOptions.Name={quoteattr(name)} ScriptLanguage="PascalScript" ScriptText.Text="begin&#13;&#10;&#13;&#10;end.">
  <Datasets>
    {datasets}
  </Datasets>
  <Variables>
    <item Name=" Invoice"/>
    {var_items}
  </Variables>
  <TfrxDataPage Name="Data" Height="1000" Left="0" Top="0" Width="1000"/>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxPageHeader Name="PageHeader1" Left="0" Top="0" Width="{W}" Height="{title_h}">
      {title}
    </TfrxPageHeader>
    {body}
    <TfrxReportSummary Name="ReportSummary1" Left="0" Top="{top + 20}" Width="{W}" Height="{summary_h}">
      {summary}
    </TfrxReportSummary>
    <TfrxPageFooter Name="PageFooter1" Left="0" Top="{top + summary_h + 40}" Width="{W}" Height="22">
      {foot}
    </TfrxPageFooter>
  </TfrxReportPage>
</TfrxReport>
"""


if __name__ == "__main__":
    folder = Path(__file__).resolve().parent.parent / "files" / "Reports"
    for name, final in (("403", False), ("467", True)):
        (folder / f"{name}.fr3").write_text(layout(final, False), encoding="utf-8")
        (folder / f"{name}_e.fr3").write_text(layout(final, True), encoding="utf-8")
