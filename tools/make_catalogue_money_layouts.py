#!/usr/bin/env python3
"""Writes the layouts of the report catalogue's general, daily, rental dues and financial reports into
files/Reports: "<Key>.fr3" (Arabic) and "<Key>_e.fr3" (English) for each, drawn by catalogue_layout.

They are read by the front office's manager and the accountant: the money lists come grouped where a
reader settles accounts by them (the money transactions by cashier, the daily room report and the account
analysis by the user who let the room, the daily income by rate type, the services by service) with the
group's totals and the report's totals; the tax reports end on the tax they owe. The occupancy tax also goes
out as a CSV file: a plain table with one head line and one line per row, the columns in the same order in
both languages, so that a spreadsheet reads it without cleaning.

Run from the repository root: tools/make_catalogue_money_layouts.py
"""

import layout_tools
from catalogue_layout import LANDSCAPE_W, MONEY, REPORTS, Col, Group, write_pair
from layout_tools import NAVY, RULE, WHITE

NUMBER = "number"
CENTER = "center"


def money(field, en, ar, width=None, total=True):
    return Col(field, en, ar, width, kind="money", total=total)


def number(field, en, ar, width=None):
    return Col(field, en, ar, width, kind=NUMBER)


def lang(en_field, ar_field, en, ar, width=None, **kw):
    return Col((en_field, ar_field), en, ar, width, **kw)


def by_user(field="User_id", name="User_name"):
    return Group(f'db."{field}"', f'User: [db."{name}"]', f'المستخدم: [db."{name}"]')


GUEST = Col("Cust_name", "Guest", "النزيل")
UNIT = number("Unit_id", "Unit", "الوحدة", 55)
BILL = number("Bill_id", "Bill", "الفاتورة", 60)
DATE_IN = number("DateIn", "Check in", "الدخول", 80)
DATE_OUT = number("DateOut", "Check out", "الخروج", 80)
TIME_IN = number("TimeIn", "Time in", "وقت الدخول", 65)
TIME_OUT = number("TimeOut", "Time out", "وقت الخروج", 65)
DAYS = number("Freq", "Days", "المدة", 45)
RATE_TYPE = lang("RateNameE", "RateNameA", "Rate type", "نوع الإيجار", 70, kind=CENTER)


def general():
    write_pair("Reservations_list", "Reservations list", "كشف بالحجوزات", [
        number("Trans_id", "Reservation", "الحجز", 70),
        number("TransDate", "Booked on", "تاريخ الحجز", 80),
        GUEST,
        UNIT,
        RATE_TYPE,
        DATE_IN,
        DATE_OUT,
        DAYS,
        money("Rate", "Rate", "السعر", 90, total=False),
        money("Credits", "Deposit", "العربون", 100),
    ], landscape=True, count=("Reservations", "عدد الحجوزات"))
    write_pair("Units_transfer_list", "Units transfer list", "قائمة التحويل بين الغرف", [
        BILL,
        GUEST,
        number("FromUnitID", "From unit", "من الوحدة", 70),
        number("Unit_id", "To unit", "إلى الوحدة", 70),
        number("DateIn", "Moved on", "تاريخ التحويل", 85),
        number("TimeIn", "At", "الوقت", 65),
        DATE_OUT,
        Col("User_name", "User", "المستخدم", 110),
        money("Remaining", "Bill balance", "رصيد الفاتورة", 100, total=False),
    ], landscape=True, count=("Transfers", "عدد التحويلات"))
    write_pair("Phone_calls", "Phone calls", "فواتير المكالمات الهاتفية", [
        number("ServiceDate", "Date", "التاريخ", 80),
        number("ServiceTime", "Time", "الوقت", 60),
        UNIT,
        number("Phone_ext", "Extension", "التحويلة", 70),
        BILL,
        GUEST,
        money("Amount", "Charge", "القيمة", 100),
    ], count=("Charges", "عدد الفواتير"))
    write_pair("Services_report", "Services report", "تقرير الخدمات", [
        number("ServiceDate", "Date", "التاريخ", 80),
        number("ServiceTime", "Time", "الوقت", 60),
        UNIT,
        BILL,
        GUEST,
        number("Qty", "Qty", "الكمية", 50),
        money("Cost", "Price", "السعر", 85, total=False),
        money("Amount", "Amount", "القيمة", 95),
    ], group=Group('db."Service_id"', 'Service: [db."ServiceNameE"]', 'الخدمة: [db."ServiceNameA"]'),
        count=("Services", "عدد الخدمات"))
    write_pair("Insurance_cost", "Insurance cost report", "تقرير الخصومات التأمينية", [
        number("DamageDate", "Date", "التاريخ", 80),
        number("DamageTime", "Time", "الوقت", 60),
        UNIT,
        BILL,
        GUEST,
        lang("InsuranceNameE", "InsuranceNameA", "Discount", "نوع الخصم", 130),
        lang("DamageDescription_e", "DamageDescription_a", "Description", "الوصف"),
        number("Qty", "Qty", "الكمية", 45),
        money("Amount", "Amount", "القيمة", 95),
    ], landscape=True, count=("Discounts", "عدد الخصومات"))
    write_pair("Security_report", "Security report", "التقرير الأمني", [
        UNIT,
        GUEST,
        lang("NationalityE", "NationalityA", "Nationality", "الجنسية", 90),
        lang("IDTypeE", "IDTypeA", "ID type", "نوع الهوية", 95),
        number("ID_number", "ID number", "رقم الهوية", 100),
        lang("JobE", "JobA", "Job", "المهنة", 90),
        DATE_IN,
        TIME_IN,
        DATE_OUT,
        TIME_OUT,
    ], landscape=True, count=("Guests", "عدد النزلاء"),
        subtitle=("Stays begun in the period, and stays checked out in it",
                  "الإقامات التي بدأت في الفترة والإقامات التي غادرت فيها"))


def daily():
    write_pair("Daily_rent_transactions", "Daily rent transactions", "حركات التأجير اليومية", [
        BILL,
        UNIT,
        GUEST,
        DATE_IN,
        TIME_IN,
        DATE_OUT,
        DAYS,
        money("Rate", "Rate", "السعر", 80, total=False),
        money("Total_Cost", "Bill total", "إجمالي الفاتورة", 100),
        money("Credits", "Paid", "المدفوع", 100),
        money("Remaining", "Remaining", "المتبقي", 100),
    ], landscape=True, count=("Rents", "عدد التأجيرات"))
    write_pair("Daily_room_report", "Daily room report", "تقرير اليومية", [
        UNIT,
        BILL,
        GUEST,
        RATE_TYPE,
        DATE_IN,
        TIME_IN,
        DATE_OUT,
        money("Total_Cost", "Bill total", "إجمالي الفاتورة", 100),
        money("Credits", "Paid", "المدفوع", 100),
        money("Remaining", "Remaining", "المتبقي", 100),
    ], landscape=True, group=by_user(), count=("Occupied units", "عدد الوحدات المشغولة"))


def rental_dues():
    write_pair("Daily_rental", "Daily - weekly - monthly rental", "مستحقات التأجير - يومي - أسبوعي - شهري", [
        UNIT,
        GUEST,
        DATE_IN,
        TIME_IN,
        DAYS,
        RATE_TYPE,
        money("Cost", "Rent with taxes", "الإيجار مع الضرائب", 90),
        money("ServicesWithTax", "Services with VAT", "الخدمات مع الضريبة", 80),
        money("DiscountWithTax", "Discount with taxes", "الخصم مع الضرائب", 75),
        money("SumOfKabd", "Collected", "المقبوض", 85),
        money("SumOfSarf", "Paid out", "المصروف", 75),
        money("SumOfTasweya_Plus", "Credit adj.", "تسوية دائنة", 75),
        money("SumOfTaswya_Neg", "Debit adj.", "تسوية مدينة", 75),
        money("Safy", "Due", "الصافي المستحق", 90),
    ], landscape=True, count=("Stays", "عدد الإقامات"),
        subtitle=("Due = rent + services - discount + paid out + debit adj. - collected - credit adj.",
                  "المستحق = الإيجار + الخدمات - الخصم + المصروف + التسوية المدينة - المقبوض - التسوية الدائنة"))
    write_pair("Units_debits", "Units debits", "المستحقات المتبقية على الوحدات", [
        UNIT,
        BILL,
        GUEST,
        DATE_IN,
        DATE_OUT,
        money("Total_Cost", "Bill total", "إجمالي الفاتورة", 95),
        money("Credits", "Paid", "المدفوع", 95),
        money("Debits", "Remaining", "المتبقي", 95),
    ], landscape=True, count=("Units", "عدد الوحدات"))


def financials():
    write_pair("Daily_income", "Daily income", "الدخل اليومي", [
        UNIT,
        lang("UTNameE", "UTNameA", "Unit type", "نوع الوحدة"),
        BILL,
        TIME_IN,
        DATE_OUT,
        DAYS,
        money("Rate", "Rate", "السعر", 85, total=False),
        money("Cost", "Rent", "الإيجار", 100),
    ], group=Group('db."Rate_type"', 'Rate: [db."RTNameE"]', 'نوع الإيجار: [db."RTNameA"]'),
        count=("Rents", "عدد التأجيرات"))
    write_pair("Account_Analysis", "Account analysis", "تحليل الأرصدة", [
        UNIT,
        BILL,
        GUEST,
        RATE_TYPE,
        DATE_IN,
        DATE_OUT,
        money("Total_Cost", "Bill total", "إجمالي الفاتورة", 100),
        money("Credits", "Paid", "المدفوع", 100),
        money("Remaining", "Balance", "الرصيد", 100),
    ], landscape=True, group=by_user(), count=("Stays", "عدد الإقامات"))
    write_pair("Transfer_vouchers", "Transfer vouchers report", "تقرير التحويلات المالية", [
        number("Transfer_id", "Transfer", "التحويل", 60),
        number("TransferDate", "Date", "التاريخ", 80),
        number("TransferTime", "Time", "الوقت", 60),
        Col("User_NameFrom", "From", "من المستخدم", 110),
        Col("User_NameTo", "To", "إلى المستخدم", 110),
        number("Voucher_ID_From", "Draw voucher", "سند السحب", 75),
        number("Voucher_ID_To", "Deposit voucher", "سند الإيداع", 75),
        Col("Remarks", "Remarks", "ملاحظات"),
        money("Amount", "Amount", "المبلغ", 100),
    ], landscape=True, count=("Transfers", "عدد التحويلات"))
    write_pair("Money_transactions", "Money transactions", "تقرير الحركات المالية", [
        number("Voucher_date", "Date", "التاريخ", 75),
        number("Voucher_id", "Voucher", "السند", 55),
        lang("VoucherTypeNameE", "VoucherTypeNameA", "Type", "النوع", 105),
        Col("Cust_Name", "Guest", "النزيل", 130),
        number("[IIF(<db.\"UnitID\"> = '', <db.\"RUnitID\">, <db.\"UnitID\">)]", "Unit", "الوحدة", 50),
        lang("PayMethod_e", "PayMethod_a", "Paid by", "طريقة الدفع", 85),
        Col("Remarks", "Remarks", "البيان"),
        money("Debits", "Debits", "مدين", 90),
        money("Credits", "Credits", "دائن", 90),
    ], landscape=True, group=by_user(), count=("Vouchers", "عدد السندات"),
        summary_lines=[("Grand total (credits - debits)", "الصافي (الدائن - المدين)",
                        '[SUM(<db."Credits">,MasterData1) - SUM(<db."Debits">,MasterData1)]', "money")])


def taxes():
    net = money("Total_Cost", "Net of taxes", "الصافي قبل الضرائب", 105)
    gross = money("GrossTotal", "Bill total", "إجمالي الفاتورة", 105)
    write_pair("Tax_transactions", "Tax report", "تقرير الضرائب", [
        BILL, UNIT, GUEST, DATE_IN, DATE_OUT, net,
        number("Added_Tax_Perc", "VAT %", "نسبة الضريبة", 60),
        money("Added_Tax_amount", "VAT", "ضريبة القيمة المضافة", 105),
        gross,
    ], landscape=True, count=("Bills", "عدد الفواتير"))
    write_pair("TaxBlad_transactions", "Occupancy tax", "تقرير رسم الإشغال", [
        BILL, UNIT, GUEST, DATE_IN, DATE_OUT, DAYS,
        money("Cost", "Rent", "الإيجار", 100),
        number("Tax_Balady_Perc", "Fee %", "نسبة الرسم", 60),
        money("Tax_Balady_amount", "Occupancy fee", "رسم الإشغال", 105),
    ], landscape=True, count=("Stay rows", "عدد الإقامات"))
    write_pair("Tax_Tourism_transactions", "Tourism fee", "ضريبة السياحة", [
        BILL, UNIT, GUEST, DATE_IN, DATE_OUT, net,
        number("Added_Tax_Perc", "Fee %", "نسبة الرسم", 60),
        money("Added_Tax_amount", "Tourism fee", "ضريبة السياحة", 105),
        gross,
    ], landscape=True, count=("Bills", "عدد الفواتير"))


# The occupancy tax as a CSV file: (English head, Arabic head, field, money).
CSV_COLUMNS = [
    ("Bill", "الفاتورة", "Bill_id", False),
    ("Unit", "الوحدة", "Unit_id", False),
    ("Guest", "النزيل", "Cust_name", False),
    ("Check in", "الدخول", "DateIn", False),
    ("Check out", "الخروج", "DateOut", False),
    ("Days", "المدة", "Freq", False),
    ("Rent", "الإيجار", "Cost", True),
    ("Fee %", "نسبة الرسم", "Tax_Balady_Perc", False),
    ("Occupancy fee", "رسم الإشغال", "Tax_Balady_amount", True),
]


def csv_layout(english):
    """One head line and one line per row, nothing else: the columns run left to right in both languages."""
    d = layout_tools.Drawing(True, LANDSCAPE_W, size=9)
    widths = [60, 50, 200, 80, 80, 45, 100, 60, 110]
    widths[2] += LANDSCAPE_W - sum(widths)
    x = 0.0
    for (en, ar, _, _), w in zip(CSV_COLUMNS, widths):
        d.memo(round(x, 2), 0, w, 20, en if english else ar, bold=True, color=WHITE, align="center", frame=WHITE,
               fill=NAVY, rtl=not english)
        x += w
    head = d.take()
    x = 0.0
    for (_, _, field, is_money), w in zip(CSV_COLUMNS, widths):
        d.memo(round(x, 2), 0, w, 18, f'[db."{field}"]', frame=RULE, frame_width=0.5, align="right" if is_money else
               "left", rtl=field == "Cust_name" and not english, fmt=MONEY if is_money else None, kind="Row")
        x += w
    row = d.take()
    title = "Occupancy tax CSV" if english else "تقرير رسم الإشغال CSV"
    return "\n".join([
        layout_tools.report_opening(title, ["ShowHijriInReport"]).rstrip("\n"),
        '  <TfrxReportPage Name="Page1" PaperWidth="297" PaperHeight="210" PaperSize="9" Orientation="poLandscape" '
        'LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">',
        layout_tools.band_xml(LANDSCAPE_W, "TfrxHeader", "Header1", 16, 20, [head]),
        layout_tools.band_xml(LANDSCAPE_W, "TfrxMasterData", "MasterData1", 52, 18, [row],
                              ' DataSet="dr1" DataSetName="db" RowCount="0"'),
        '  </TfrxReportPage>',
        '</TfrxReport>',
        '',
    ])


def csv():
    (REPORTS / "TaxBlad_transactionsCSV.fr3").write_text(csv_layout(False), encoding="utf-8")
    (REPORTS / "TaxBlad_transactionsCSV_e.fr3").write_text(csv_layout(True), encoding="utf-8")


if __name__ == "__main__":
    general()
    daily()
    rental_dues()
    financials()
    taxes()
    csv()
