#!/usr/bin/env python3
"""Writes the layouts of the report catalogue's setup lists, unit lists and customer lists into files/Reports:
"<Key>.fr3" (Arabic) and "<Key>_e.fr3" (English) for each, drawn by catalogue_layout.

The lists are read by the people who keep the hotel's data and by its manager: the setup lists show both
names of every item (both are typed and both are printed on the guests' papers); the unit lists come grouped
by unit type; the customer lists carry the balances with their totals, so the sums owed and owed back can be
read at the foot of the page.

Run from the repository root: tools/make_catalogue_list_layouts.py
"""

from catalogue_layout import Col, Group, write_pair

NUMBER = "number"
MONEY = "money"


def names(code="Item_Id", code_en="No.", code_ar="الرقم"):
    """A setup list: the item's number and its two names, the report language's name first."""
    return [Col(code, code_en, code_ar, 80, kind=NUMBER),
            Col(("Name_e", "Name_a"), "Name", "الاسم"),
            Col(("Name_a", "Name_e"), "Arabic name", "الاسم بالإنجليزية")]


SETUP_LISTS = [
    ("Jobs", "Jobs", "الوظائف", names()),
    ("Nationalities", "Nationalities", "الجنسيات", names(code_en="Code", code_ar="الرمز")),
    ("Services", "Services", "الخدمات", names()),
    ("Vouchers_type", "Voucher types", "أنواع السندات", names("Voucher_type", "Type", "النوع")),
    ("Insurance_dues_types", "Insurance dues types", "أنواع خصومات التأمين", names()),
    ("Card_Types", "Card types", "بطاقات الائتمان", names()),
    ("Id_types", "ID types", "أنواع بطاقات الهوية", names()),
]


def by_type(type_field, en_field, ar_field):
    return Group(f'db."{type_field}"', f'Unit type: [db."{en_field}"]', f'نوع الوحدة: [db."{ar_field}"]')


def units():
    write_pair("Units_list", "Units list", "قائمة الوحدات", [
        Col("Unit_id", "Unit", "الوحدة", kind=NUMBER),
        Col("Phone_ext", "Phone extension", "تحويلة الهاتف", kind=NUMBER),
        Col("CountPersons", "Guests so far", "عدد النزلاء حتى الآن", kind=NUMBER),
    ], group=by_type("Unit_type", "Name_e", "Name_a"), count=("Units", "عدد الوحدات"))
    write_pair("Rented_units", "Rented units", "الوحدات المؤجرة", [
        Col("AUnitID", "Unit", "الوحدة", 60, kind=NUMBER),
        Col("DBillID", "Bill", "الفاتورة", 60, kind=NUMBER),
        Col("eCustID", "Guest no.", "رقم النزيل", 70, kind=NUMBER),
        Col("eCustName", "Guest", "النزيل"),
        Col("DDateIn", "Check in", "الدخول", 90, kind=NUMBER),
        Col("DDateOut", "Check out", "الخروج المتوقع", 90, kind=NUMBER),
        Col("EDebits", "Guest debits", "مدين النزيل", 110, kind=MONEY),
        Col("ECredits", "Guest credits", "دائن النزيل", 110, kind=MONEY),
        Col("EBalance", "Balance", "الرصيد", 110, kind=MONEY),
    ], landscape=True, group=by_type("AUnitType", "BNameE", "BNameA"), count=("Rented units", "عدد الوحدات المؤجرة"))
    write_pair("Unrented_units", "Unrented units", "الوحدات غير المؤجرة", [
        Col("AUnitID", "Unit", "الوحدة", kind=NUMBER),
        Col("APhoneExt", "Phone extension", "تحويلة الهاتف", kind=NUMBER),
        Col(("CNameE", "CNameA"), "Status", "الحالة", align="center"),
    ], group=by_type("AUnitType", "BNameE", "BNameA"), count=("Units", "عدد الوحدات"))
    write_pair("Free_units", "Free units", "الوحدات الخالية", [
        Col("Unit_id", "Unit", "الوحدة", kind=NUMBER),
        Col("Rate_day", "Daily rate", "الإيجار اليومي", kind=MONEY, total=False),
        Col("Rate_week", "Weekly rate", "الإيجار الأسبوعي", kind=MONEY, total=False),
        Col("Rate_month", "Monthly rate", "الإيجار الشهري", kind=MONEY, total=False),
    ], group=by_type("Unit_type", "Name_e", "Name_a"), count=("Free units", "عدد الوحدات الخالية"))
    write_pair("Extended_units_today", "Units due for extension today", "وحدات شارفت على التمديد", [
        Col("Unit_id", "Unit", "الوحدة", 60, kind=NUMBER),
        Col(("StatusNamee", "StatusNamea"), "State", "الحالة", 190),
        Col(("mstrRentCuste", "mstrRentCusta"), "Guest", "النزيل"),
        Col("RentDateIn", "Check in", "الدخول", 90, kind=NUMBER),
        Col("RentDateOut", "Due out", "الخروج", 90, kind=NUMBER),
        Col("RentTimeOut", "Time out", "وقت الخروج", 80, kind=NUMBER),
        Col("miTotalDues", "Dues", "المستحق", 120, kind=MONEY),
    ], landscape=True, count=("Units", "عدد الوحدات"),
        subtitle=("Stays that end today, with what their guests still owe",
                  "الإقامات التي تنتهي اليوم وما بقي على نزلائها"))


def customers():
    guest = [Col("Cust_id", "No.", "الرقم", 60, kind=NUMBER), Col("Cust_name", "Guest", "النزيل")]
    # The blocked flag's text follows the layout's language.
    blocked = tuple(f"[IIF(<db.\"Is_blocked\"> <> 0, '{word}', '')]" for word in ("Blocked", "محظور"))
    write_pair("Customers_list", "Customers list", "قائمة النزلاء", guest + [
        Col(("Nationality_Name_e", "Nationality_Name_a"), "Nationality", "الجنسية", 110),
        Col(("ID_type_Name_e", "ID_type_Name_a"), "ID type", "نوع الهوية", 110),
        Col("ID_number", "ID number", "رقم الهوية", 110, kind=NUMBER),
        Col("Phone_1", "Phone", "الهاتف", 100, kind=NUMBER),
        Col(("Job_Name_e", "Job_Name_a"), "Job", "الوظيفة", 100),
        Col(blocked, "Blocked", "محظور", 60, kind="center"),
        Col("Balance", "Balance", "الرصيد", 100, kind=MONEY),
    ], landscape=True, count=("Guests", "عدد النزلاء"))
    stays = [Col("Bill_id", "Bill", "الفاتورة", 60, kind=NUMBER), Col("Unit_id", "Unit", "الوحدة", 60, kind=NUMBER),
             Col("Cust_name", "Guest", "النزيل")]
    dues = [Col("Total_Cost", "Cost", "التكلفة", 100, kind=MONEY), Col("Credits", "Paid", "المسدد", 100, kind=MONEY),
            Col("Remaining", "Remaining", "المتبقي", 100, kind=MONEY)]
    write_pair("Recent_customers", "New guests of the day", "نزلاء اليوم الجدد", stays + [
        Col("Date_In", "Check in", "الدخول", 85, kind=NUMBER),
        Col("TimeIn", "Time in", "وقت الدخول", 75, kind=NUMBER),
        Col("Date_Out", "Due out", "الخروج المتوقع", 85, kind=NUMBER),
    ] + dues, landscape=True, count=("Guests", "عدد النزلاء"))
    write_pair("Current_customers", "Current guests", "النزلاء المقيمون حاليا", stays + [
        Col(("Name_e", "Name_a"), "Unit type", "نوع الوحدة", 110),
        Col("Date_In", "Check in", "الدخول", 85, kind=NUMBER),
        Col("Date_Out", "Due out", "الخروج المتوقع", 85, kind=NUMBER),
    ] + dues, landscape=True, count=("Guests in the house", "عدد النزلاء المقيمين"))
    write_pair("Leaving_customers", "Leaving guests", "النزلاء المغادرون", stays + [
        Col("Date_In", "Check in", "الدخول", 80, kind=NUMBER),
        Col("Date_Out", "Check out", "الخروج", 80, kind=NUMBER),
        Col("TimeOut", "Time out", "وقت الخروج", 70, kind=NUMBER),
        Col("Days_Count", "Days", "الأيام", 50, kind=NUMBER),
    ] + dues, landscape=True, count=("Departures", "عدد المغادرين"))

    contact = [Col(("NationalityNameE", "NationalityNameA"), "Nationality", "الجنسية", 110),
               Col("Phone_1", "Phone", "الهاتف", 100, kind=NUMBER)]
    ledger = [Col("Debits", "Debits", "مدين", 105, kind=MONEY), Col("Credits", "Credits", "دائن", 105, kind=MONEY)]
    for key, en, ar, state_en, state_ar in [
            ("Debitors_CheckedOut_list", "Debtors who have left", "النزلاء المدينون المغادرون",
             "Guests who owe, with the dues of their closed bills",
             "النزلاء المدينون مع المتبقي على فواتيرهم المغلقة"),
            ("Debitors_NotCheckedOut_list", "Debtors in the house", "النزلاء المدينون المقيمون",
             "Guests in the house who owe, with the dues of their open bills",
             "النزلاء المقيمون المدينون مع المتبقي على فواتيرهم المفتوحة")]:
        write_pair(key, en, ar, guest + contact + ledger + [
            Col("Balance", "Balance", "الرصيد", 105, kind=MONEY),
            Col("Total", "Bills' dues", "المتبقي على الفواتير", 115, kind=MONEY),
        ], landscape=True, subtitle=(state_en, state_ar), count=("Debtors", "عدد المدينين"))
    write_pair("Creditors_list", "Creditors", "النزلاء الدائنون", guest + contact + ledger + [
        Col("Balance", "Owed to the guest", "المستحق للنزيل", 115, kind=MONEY),
    ], landscape=True, count=("Creditors", "عدد الدائنين"))
    write_pair("Blocked_customers", "Blocked guests", "النزلاء المحظور التعامل معهم", guest + [
        Col(("NationalE", "NationalA"), "Nationality", "الجنسية", 110),
        Col(("JobsE", "JobsNameA"), "Job", "الوظيفة", 100),
        Col("ID_number", "ID number", "رقم الهوية", 110, kind=NUMBER),
        Col("Phone_1", "Phone", "الهاتف", 100, kind=NUMBER),
        Col("Remarks", "Remarks", "ملاحظات", 220),
    ], landscape=True, count=("Blocked guests", "عدد المحظورين"))


def main():
    for key, en, ar, columns in SETUP_LISTS:
        write_pair(key, en, ar, columns, count=("Items", "عدد البنود"))
    units()
    customers()


if __name__ == "__main__":
    main()
