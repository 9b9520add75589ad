/*
 * Supplies the fixed table of screens as a read-only view, one row per registration. Each row
 * gives the key that permission checks use, then the English title and the Arabic title. The code
 * does no lookup, sorting or removal of duplicates itself: callers get the rows exactly as they
 * are written, so the position of a row is part of the data. A new screen needs only a new row,
 * placed where it should appear in the permission grid.
 */
#include "foundation/screen_registry.h"

// Every screen of the system, in the order the form units register them. The order is what the
// permission grid shows and what a user without stored per-screen rights is given. Some keys are
// registered twice: a second screen is checked with another screen's key, and the first entry wins
// wherever a single entry is looked up. A key the code checks but that is missing here is refused
// to everyone, so every checked key needs its entry (a test walks the sources for them).
std::span<const TScreen_List> StandardScreens() {
    // Six keys stand twice: Rent_Attendants, Rent_Damages, Cash_Deposit, Cash_Book,
    // Voucher_Collect and CreditCard_Draw. For example, a first-match lookup of "Cash_Deposit"
    // finds the row titled for depositing cash; the later row, titled for drawing cash, is met
    // only by code that walks the whole list. Swapping such a pair would therefore change the
    // title found. A right on a shared key covers both screens, since the key is all that a check
    // names. A key must stay spelled as the checking code spells it, while a title can change
    // without affecting which key is matched.
    static const TScreen_List screens[] = {
        {"UnitTypes_List", "UnitTypes_List", " أنواع الوحدات"},
        {"Group_Details", "Group_Details", "بيانات مجموعة"},
        {"User_Details", "User_Details", "بيانات مستخدم"},
        {"Group_Sec", "Group_Sec", "المجموعات والمستخدمين"},
        {"User_Log", "User Log", "سجل مستخدم"},
        {"Setup_list_Form", "Setup_list_Form", "اعداد قوائم البرنامج "},
        {"Banks_List", "Banks_List", " البنوك"},
        {"Hotel_List", "Hotel List", "قائمة الفنادق"},
        {"Cust_Edit", "Customer details", "بيانات نزيل"},
        {"Cust_List", "Customers list", "سجلات النزلاء"},
        {"New_Cash_TransferBetweenBooks", "New_Cash_TransferBetweenBooks", "سند تحويل ما بين الصناديق"},
        {"Rep_402", "Collecting receipt", "سند قبض"},
        {"Voucher_Collect", "Voucher_Collect", "إصدار/تعديل سند قبض"},
        {"Rep_443", "Collecting Insurance receipt", "سند قبض تأمين"},
        {"Voucher_Insur_Collect", "Voucher_Insur_Collect", "إصدار/تعديل سند قبض تأمين"},
        {"Rep_434", "Rent Contract Design", "تصميم عقد الايجار"},
        {"VInsur_Collect", "Rent Credits advise", "سند قبض تأجير"},
        {"Rent_Edit", "Rent_Edit", "حركة تأجير / تسكين "},
        {"Unit_Edit", "Hotel unit details", "بيانات وحدة سكنية أو فندقية"},
        {"Rep_410", "Print outlay receipt", "طباعة سند صرف"},
        {"Voucher_Outlay", "Voucher_Outlay", "إصدار/تعديل سند صرف نقدي"},
        {"Rep_403", "Stay invoice", "فاتورة إقامة"},
        {"RentInfo", "Rent Information", "معلومات التأجير"},
        {"Rent_Attendants", "Rent_Attendants", "قوائم المرافقين لنزيل"},
        {"Rent_Attendants", "Unit Customers", "بيانات نزلاء الغرفة"},  // registered by Rent_Customers
        {"Rent_Damages", "Rent_Damages", "الخصومات المسجلة على النزيل"},
        {"Mail_Sender", "(Mail - SMS) Sender ", "مرسل (البريد - SMS)"},
        {"Change_Room", "Change_Room", "تغيير غرفة"},
        {"Rent_Services", "Rent_Services", "الخدمات المقدمة للنزلاء"},
        {"Rep_445", "Insurance dues", "مستحقات التأمين"},
        {"Rep_433", "Phone Calls Report", "تقرير المكالمات الهاتفية"},
        {"New_Cash_Transfer", "New_Cash_Transfer", "سند تحويل من الصندوق"},
        {"Rep_444", "Print outlay Insurance receipt", "طباعة سند صرف تأمين"},
        {"Voucher_Insur_Outlay", "Voucher_Insur_Outlay", "إصدار/تعديل سند صرف تأمين"},
        {"Rep_467", "Final Stay invoice", "فاتورة نهائية"},
        {"Rep_480", "Check out Today", "خروج  اليوم"},
        {"Rep_406", "Print adjustment receipt", "طباعة سند تسوية"},
        {"Voucher_Adjust", "Voucher_Adjust", "إصدار/تعديل سند تسوية"},
        {"Check_Out", "Check_Out", "مغادرة"},
        {"Res_Edit", "Res_Edit", "حجز وحدة فندقية"},
        {"Rep_414", "Reservations list", "سجلات الحجوزات"},
        {"Res_Backup_Edit", "Res_Backup_Edit", "حجز وحدة فندقية"},
        {"List_Reservations", "List_Reservations", "عرض سجلات الحجوزات"},
        {"Units_List", "Units_List", " قوائم الوحدات"},
        {"Settings_General", "General settings", "إعدادات عامة"},
        {"Settings_Acc_Integration", "Link To Accounts", "الربط بالحسابات المالية"},  // registered by Settings_General
        {"Settings_Vouchers", "Settings for dredits advice, debits advice and invoices",
         "إعدادات سندات القبض والصرف والفواتير"},  // registered by Settings_General
        {"Settings_Desktop", "Desktop settings", "إعدادات سطح المكتب"},
        {"Settings_Tesa", "Tesa setup", "إعدادات نظام Tesa"},  // registered by Settings_General
        {"Rep_411", "Print cash deposit receipt", "طباعة سند إيداع نقدي بالصندوق"},
        {"Cash_Deposit", "Cash_Deposit", "إيداع نقدي بالصندوق"},
        {"Rep_412", "Print cash draw receipt", "طباعة سند سحب نقدي من الصندوق"},
        {"Cash_Deposit", "Cash_Deposit", "سحب نقدي من الصندوق"},  // registered by Cash_Draw
        {"Rep_440", "Print cash Insurance deposit receipt", "  طباعة سند إيداع نقدي بصندوق التأمين"},
        {"Rep_441", "Print cash Insurance draw receipt", "طباعة سند سحب نقدي من صندوق التأمين"},
        {"Rep_432", "Vouchers List", "قائمة سندات"},
        {"Vouchers_Preview", "Vouchers_Preview", "استعراض السندات"},
        {"Rep_413", "Print cheque draw receipt", "طباعة سند سحب شيك من الصندوق"},
        {"Cheque_Draw", "Cheque_Draw", "سحب شيك من الصندوق"},
        {"Rep_417", "Print credit card draw receipt", "طباعة سند سحب كارت إئتمان من الصندوق"},
        {"CreditCard_Draw", "CreditCard_Draw", "سحب كارت إئتمان من الصندوق"},
        {"Rep_407", "Cash book", "يومية الصندوق"},
        {"Cash_Book", "Cash_Book", "عرض يومية الصندوق"},
        {"Rep_402_2", "Group Collecting receipt", " سند قبض مجموعة"},
        {"GrVoucher_Collect", "Grouping Credits advise", "سند قبض مجمع"},
        {"List_Invoices", "List_Invoices", "عرض فواتير الإقامة"},
        {"Rent_Damages", "List Insurance Invoice", "عرض تأمينات فاتورة"},  // registered by List_Insurance_Invoices
        {"House_Keeping_Manager", "House Keeping Manager", "مدير خدمة الغرف"},
        // No screen checks this second cash book key; its title says so, so that the permission grid's two
        // cash book rows tell apart.
        {"Rep_407_2", "Cash book (a key that opens no screen)", "يومية الصندوق (مفتاح لا يفتح أي شاشة)"},
        {"Search_Reservation", "Reservation list", "قائمة الحجوزات"},
        {"Renting_Customers", "Renting_Customers", "النزلاء المؤجرين حاليا"},
        {"Rep_456", "Transfer Vouchers Report", " تقرير التحويلات المالية"},
        {"Cash_Transfer", "Cash_Transfer", "عرض التحويلات المالية"},
        {"Pay_Checkedout_Dues", "Pay Checkedout Dues", "سداد مستحقات النزلاء المغادرين"},
        {"Acc_Post", "Post to Account", "ترحيل السندات للمحاسبة"},
        {"Rep_470", "Group Reservations list report", "سجلات الحجوزات مجموعات تقرير "},
        {"Res_Group", "Group  Reservation", "   حجز وحدة فندقية لمجموعة"},
        {"Rep_471", "Rent group report", "تأجير مجموعة "},
        {"Rent_Group_Edit", "Group Guest check-in", "  تأجير/تسكين وحدة مجموعة"},
        {"Checkout_Group", "Group Guest check out ", "مغادرة مجموعة "},
        {"Rep_472", "All hotels Group Reservations list report", "كل الفنادق تقرير  سجلات الحجوزات مجموعات "},
        {"Res_Group_AllHotels", "Group  Reservation for all  Hotels", "     حجز وحدة فندقية لمجموعة  على كل الفنادق"},
        {"Units_Operation_Search", "Reservation Unit Search", "بحث عن الوحدات للحجز"},
        {"Units_Operation_AllHotelsSearch", "All Hotels Reservation  Unit Search",
         "بحث عن الوحدات للحجز فى كل الفنادق"},
        {"GrVouchers_List", "Grouping Vouchers", "سندات القبض المجمعة"},
        {"CreditCard_Draw", "CreditCard_Draw", "سحب نقدي من الصندوق - مصروفات"},  // registered by Cash_Expence_Draw
        {"Rep_465", "Print Expence outlay receipt", "طباعة سند مصروفات"},
        {"Voucher_Collect", "Voucher_Collect", "إصدار/تعديل سند مصروفات"},  // registered by Voucher_Expence_Outlay
        {"New_Cash_Insurance_Transfer", "New Cash Insurance Transfer", "سند تحويل من صندوق التأمين "},
        {"Cash_Insurance_Transfer", "Show cash Insurance Transfer", "عرض التحويلات المالية تأمين"},
        {"Cash_Insurance_Deposit", "Cash_Insurance_Deposit", "ايداع نقدى بصندوق التأمين"},
        {"Cash_Insurance_Draw", "Cash_Insurance_Draw", "سحب نقدى من صندوق التأمين"},
        {"Cash_TransferBetweenBooks", "Cash_TransferBetweenBooks", "عرض التحويلات المالية"},
        {"Rep_442", "Cash Insurance book", "يومية صندوق التأمين"},
        {"Cash_Book", "Cash_Book", "عرض   يومية صندوق التأمين"},  // registered by Cash_Insurance_Book
        {"Tesa_Card_Info", "Card information", "إستعلام عن بطاقة"},
        {"Tesa_Check_Out", "Check out card", "إنهاء صلاحية بطاقة"},
        {"Tesa_Copy_Card", "Copy card", "بطاقة مكررة"},
        {"Tesa_New_Card", "New card", "بطاقة جديدة"},
        {"Tesa_One_Time", "Single open card", "بطاقة للإستخدام مرة واحدة"},
        {"Temic_Hotel_Lock_v20", "Temic Hotel Lock v20", "Temic Hotel Lock v20"},  // registered by RFT20DP
        {"Zk_Man_Card", "ZK New card", "ZK بطاقة جديدة"},
        {"Rep_Generic", "Generic Report", " تقرير عام "},
        {"Jobs", "Jobs Report", "تقرير الوظائف "},  // registered by Rep_Generic
        {"Shift_report", "Shift report", "تقرير الوردية"},
        {"Daily_summary_Report", "Daily summary Report", "تقرير نهاية اليوم"},
        {"List_MunicipalitySender", "  Stay MunicipalitySender",
         "مرسل   فواتير الإقامة للبلدية"},  // registered by MunicipalityForm_Sender
        // The tourism platform's send history, which the design left without a key of its own.
        {"SCTHSendHistory", "SCTH_ history", "تاريخ الارسال SCTH"},
    };
    // The span holds just a pointer and a length, so the array must outlive the call; being
    // static, it lasts until the program ends. Without static, the caller would get a view of a
    // destroyed local. The length comes from the array's own type, so adding or removing a row
    // needs no count to be updated. Every call views the same const rows, so threads can read them
    // together without a lock, and a caller that needs another order or a filtered list has to
    // make its own copy.
    return screens;
}
