#!/usr/bin/env python3
"""Writes the voucher receipt layouts of files/Reports (402-*, 410-*, 406, 443-*, 444-*, and the cashier's own
box movements 411, 412, 413, 468, 440, 441, each with its English "_e" twin) from one drawing, so that the
family keeps one look. The Arabic layout reads right to
left; the English one is the same drawing mirrored, except the firm header, which keeps the Arabic names
on the right and the English ones on the left in both.

Run from the repository root: tools/make_receipt_layouts.py
"""

from pathlib import Path

import layout_tools
from layout_tools import GREY, INK, NAVY, RED, SHADE, tr

W = 733.2  # printable width of an A5 landscape page with 8 mm margins, in layout pixels


def Drawing(english):
    return layout_tools.Drawing(english, W, wrap_spacing=True, size=12)


def field(name):
    return f'[db."{name}"]'


def iif_pay(d):
    # Pay methods 3 to 6 print on the cash layouts.
    names = tr(d, ("نقداً", "على حساب الشركة", "بدون دفع", "قناة إلكترونية", "أخرى"),
               ("Cash", "Paid by company", "No payment", "Online channel", "Other"))
    pm = '<db."Pay_method">'
    return (f"[IIF({pm} = 0, '{names[0]}', IIF({pm} = 3, '{names[1]}', IIF({pm} = 4, '{names[2]}', "
            f"IIF({pm} = 6, '{names[3]}', '{names[4]}'))))]")


def header(d, kind):
    # The firm: Arabic names on the right, English on the left, in both languages.
    big_ar, big_en = (16, 18) if d.english else (19, 16)
    d.memo(383.2, 0, 350, 28, "[FirmName]", size=big_ar, bold=True, color=NAVY, align="right", rtl=True,
           font="Noto Naskh Arabic")
    d.memo(383.2, 28, 350, 18, "[Address]", size=11, color=GREY, align="right", rtl=True)
    d.memo(383.2, 46, 350, 18, "[Phone]", size=11, color=GREY, align="right", rtl=True)
    d.memo(0, 0, 350, 28, "[FirmNamee]", size=big_en, bold=True, color=NAVY, align="left", rtl=False)
    d.memo(0, 28, 350, 18, "[Addresse]", size=11, color=GREY, align="left", rtl=False)
    d.memo(0, 46, 350, 18, "[Phonee]", size=11, color=GREY, align="left", rtl=False)
    d.line(0, 70, W, weight=2)
    # The title between the number and the dates.
    d.panel(256.6, 80, 220, 52)
    if d.english:
        d.memo(256.6, 82, 220, 28, kind["title_e"].upper(), size=17, bold=True, color=NAVY, align="center")
        d.memo(256.6, 110, 220, 18, kind["title_a"], size=11, color=GREY, align="center", rtl=True)
    else:
        d.memo(256.6, 82, 220, 28, kind["title_a"], size=20, bold=True, color=NAVY, align="center",
               font="Noto Naskh Arabic")
        d.memo(256.6, 110, 220, 18, kind["title_e"].upper(), size=11, color=GREY, align="center", rtl=False)
    bill = "[IIF(<db.\"Bill_id\"> > 0, <db.\"Bill_id\">, '')]"
    hijri_label, hijri = layout_tools.hijri_date(d, '<db."VoucherdateH">')
    near = [(tr(d, "رقم السند", "Voucher No."), field("Voucher_id"), {"color": RED, "bold": True, "size": 14}),
            (tr(d, "رقم الفاتورة", "Bill No."), bill, {"fmt": "#0"}),
            (tr(d, "الوقت", "Time"), field("Vouchertime"), {})]
    far = [(tr(d, "التاريخ", "Date"), field("Voucherdate"), {}),
           (hijri_label, hijri, {}),
           (tr(d, "اليوم", "Day"), "[_VoucherDate]", {"size": 11})]
    if kind["box"]:
        near.pop(1)  # the box movements belong to no bill
    if not kind["long_date"]:
        far.pop()  # the adjustment voucher and the box movements have no long date
    for i, (label, value, opts) in enumerate(near):
        top = 80 + 22 * i
        d.memo(d.left(0, 100), top, 100, 22, label, size=11, bold=True, frame=True, fill=SHADE)
        d.memo(d.left(100, 130), top, 130, 22, value, size=opts.get("size", 12), bold=opts.get("bold", False),
               color=opts.get("color", INK), frame=True, align="center", rtl=False, fmt=opts.get("fmt"))
    for i, (label, value, opts) in enumerate(far):
        top = 80 + 22 * i
        d.memo(d.left(W - 250, 100), top, 100, 22, label, size=11, bold=True, frame=True, fill=SHADE)
        d.memo(d.left(W - 150, 150), top, 150, 22, value, size=opts.get("size", 12), frame=True, align="center",
               rtl=not d.english)
    if kind["cancel_mark"]:
        cancelled = tr(d, "ملغى", "CANCELLED")
        d.memo(256.6, 132, 220, 18, f"[IIF(<db.\"Deleted\"> <> 0, '{cancelled}', '')]", size=14, bold=True,
               color=RED, align="center")
    return d.take()


def money(d, name):
    return f"SAR {field(name)}" if d.english else f"{field(name)} ريال"


def signatures(d, top, titles):
    third = W / 3
    for i, (title, value) in enumerate(titles):
        x = d.left(third * i + 14.4, third - 28.8)
        d.memo(x, top, third - 28.8, 22, title, size=13, bold=True, color=NAVY, align="center")
        d.memo(x, top + 22, third - 28.8, 22, value, size=13, align="center")
        d.line(round(x + 10, 2), top + 70, round(third - 48.8, 2), color=GREY, dotted=True)


def instrument_rows(d, y, pay):
    """The cheque's or the card's row under the amount; y moves below it."""
    if pay == "cheque":
        d.row(y, 30, [(tr(d, "رقم الشيك", "Cheque No."), field("Check_id"), 170, 130, {}),
                      (tr(d, "تاريخه", "Dated"), field("Checkdate"), 80, 110, {"rtl": False}),
                      (tr(d, "البنك", "Bank"), field("Check_bank"), 70, None, {})])
        return y + 30
    if pay == "card":
        card = field("CreditCardNameE" if d.english else "CreditCardNameA")
        d.row(y, 30, [(tr(d, "نوع البطاقة", "Card type"), card, 170, 200, {}),
                      (tr(d, "رقم المرجع", "Reference"), field("Check_id"), 120, None, {"rtl": False})])
        return y + 30
    return y


def receipt_body(d, kind, pay):
    unit = field("Unit_Id") + "  " + field("UnitTypeNameE" if d.english else "UnitTypeNameA")
    y = 0
    d.row(y, 30, [(kind["party"][d.english], field("Cust_name"), 170, None, {"bold": True, "size": 14})])
    y += 30
    d.row(y, 30, [(tr(d, "مبلغاً وقدره", "The sum of"), money(d, kind["amount"]), 170, None,
                   {"bold": True, "size": 16, "color": NAVY, "fmt": "%2.2n"})])
    y += 30
    d.row(y, 40, [(tr(d, "المبلغ كتابةً", "Amount in words"), "[_Words]", 170, None, {})], wrap=True)
    y += 40
    d.row(y, 34, [(tr(d, "وذلك عن", "Being for"), field("Remarks"), 170, None, {})], wrap=True)
    y += 34
    if pay == "cash":
        pay_text = iif_pay(d) if kind["other_methods"] else tr(d, "نقداً", "Cash")
    else:
        pay_text = tr(d, "شيك", "Cheque") if pay == "cheque" else tr(d, "بطاقة ائتمان", "Credit card")
    d.row(y, 30, [(tr(d, "طريقة الدفع", "Payment method"), pay_text, 170, 200, {"size": 14}),
                  (tr(d, "الوحدة", "Unit"), unit, 120, None, {"size": 14})])
    y += 30
    y = instrument_rows(d, y, pay)
    y += 14
    signatures(d, y, [(tr(d, "أمين الصندوق", "Cashier"), field("User_name")),
                      (tr(d, "المحاسب", "Accountant"), ""),
                      (kind["signer"][d.english], "")])
    return y + 80


def box_body(d, kind, pay):
    y = 0
    if kind["party"]:
        d.row(y, 30, [(kind["party"][d.english], field("Cust_name"), 170, None, {"bold": True, "size": 14})])
        y += 30
    d.row(y, 30, [(tr(d, "المبلغ", "Amount"), money(d, kind["amount"]), 170, None,
                   {"bold": True, "size": 16, "color": NAVY, "fmt": "%2.2n"})])
    y += 30
    d.row(y, 40, [(tr(d, "المبلغ كتابةً", "Amount in words"), "[_Words]", 170, None, {})], wrap=True)
    y += 40
    d.row(y, 34, [(tr(d, "البيان", "Remarks"), field("Remarks"), 170, None, {})], wrap=True)
    y += 34
    if pay in ("cheque", "card"):
        y = instrument_rows(d, y, pay)
    else:
        d.row(y, 30, [(tr(d, "طريقة الدفع", "Payment method"), tr(d, "نقداً", "Cash"), 170, 200, {"size": 14})])
        y += 30
    y += 14
    signatures(d, y, [(tr(d, "أمين الصندوق", "Cashier"), field("User_name")),
                      (tr(d, "المحاسب", "Accountant"), ""),
                      (kind["signer"][d.english], "")])
    return y + 80


def adjustment_body(d):
    y = 0
    d.row(y, 30, [(tr(d, "اسم العميل", "Guest"), field("Cust_name"), 170, None, {"bold": True, "size": 14})])
    y += 30
    for amount, words, label, label_words in (
            ("Debits", "_DebitWords", tr(d, "المبلغ المدين", "Debit amount"), tr(d, "المدين كتابةً", "Debit in words")),
            ("Credits", "_CreditWords", tr(d, "المبلغ الدائن", "Credit amount"),
             tr(d, "الدائن كتابةً", "Credit in words"))):
        d.row(y, 30, [(label, money(d, amount), 170, None, {"bold": True, "size": 15, "color": NAVY,
                                                            "fmt": "%2.2n"})])
        y += 30
        d.row(y, 34, [(label_words, f"[{words}]", 170, None, {})], wrap=True)
        y += 34
    d.row(y, 34, [(tr(d, "البيان", "Remarks"), field("Remarks"), 170, None, {})], wrap=True)
    y += 34 + 14
    signatures(d, y, [(tr(d, "أمين الصندوق", "Cashier"), field("User_name")),
                      (tr(d, "المحاسب", "Accountant"), ""),
                      (tr(d, "المدير", "Manager"), "")])
    return y + 80


def footer(d, audits):
    d.line(0, 0, W)
    if audits:
        d.memo(0, 3, W, 30, "[Audit_1] [Audit_2] [Audit_3] [Audit_4] [Audit_5]", size=10, color=GREY,
               align="center", wrap=True)
    d.memo(d.left(W - 300, 300), 33, 300, 16, tr(d, "طبع في [Date] [Time]", "Printed [Date] [Time]"), size=9,
           color=GREY, align="end")
    d.memo(d.left(0, 300), 33, 300, 16, "[AppName]", size=9, color=GREY, align="start", rtl=False)
    return d.take()


VARIABLES = ["FirmName", "FirmNamee", "Address", "Addresse", "Phone", "Phonee", "AppName"]


def layout(kind, pay, english):
    d = Drawing(english)
    title = header(d, kind)
    if kind["adjustment"]:
        height = adjustment_body(d)
        variables = VARIABLES + ["_DebitWords", "_CreditWords", "ShowHijriInReport"]
    elif kind["box"]:
        height = box_body(d, kind, pay)
        variables = VARIABLES + ["_Words", "ShowHijriInReport"]
    else:
        height = receipt_body(d, kind, pay)
        variables = VARIABLES + ["_Words", "_VoucherDate", "Audit_1", "Audit_2", "Audit_3", "Audit_4", "Audit_5",
                                 "ShowHijriInReport"]
    body = d.take()
    foot = footer(d, not kind["adjustment"] and not kind["box"])
    name = kind["title_e"] if english else kind["title_a"]
    return layout_tools.report_opening(name, variables) + f"""  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="148" PaperSize="11" LeftMargin="8" RightMargin="8" TopMargin="8" BottomMargin="8" Orientation="poLandscape">
    <TfrxShapeView Name="Frame0" Left="-6" Top="-6" Width="745.2" Height="510.9" Shape="skRoundRectangle" Curve="0.4" Frame.Color="{NAVY}" Frame.Width="1.5"/>
    <TfrxReportTitle Name="ReportTitle1" Left="0" Top="16" Width="{W}" Height="150">
      {title}
    </TfrxReportTitle>
    <TfrxMasterData Name="MasterData1" Left="0" Top="190" Width="{W}" Height="{height}" DataSet="dr1" DataSetName="db" RowCount="0" Stretched="True">
      {body}
    </TfrxMasterData>
    <TfrxPageFooter Name="PageFooter1" Left="0" Top="{190 + height + 20}" Width="{W}" Height="50">
      {foot}
    </TfrxPageFooter>
  </TfrxReportPage>
</TfrxReport>
"""


def kind(title_a, title_e, amount, party, signer, other_methods=False, adjustment=False, box=False,
         cancel_mark=None):
    # The box movements, and a receipt that asks for it, print "cancelled" under the title for a row marked Deleted.
    return dict(title_a=title_a, title_e=title_e, amount=amount, party=party, signer=signer,
                other_methods=other_methods, adjustment=adjustment, box=box, long_date=not adjustment and not box,
                cancel_mark=box if cancel_mark is None else cancel_mark)


RECEIVED = ("استلمنا من السيد / السادة", "Received from")
PAID = ("صرفنا إلى السيد / السادة", "Paid to")
PAYER = ("توقيع المستلم منه", "Payer's signature")
PAYEE = ("توقيع المستلم", "Receiver's signature")

COLLECTION = kind("سند قبض", "Receipt voucher", "Credits", RECEIVED, PAYER, other_methods=True)
OUTLAY = kind("سند صرف", "Payment voucher", "Debits", PAID, PAYEE, other_methods=True)
INS_COLLECTION = kind("سند قبض تأمين", "Insurance receipt", "Credits", RECEIVED, PAYER)
INS_REFUND = kind("سند صرف تأمين", "Insurance refund", "Debits", PAID, PAYEE)
ADJUSTMENT = kind("سند تسوية", "Adjustment voucher", "Credits", RECEIVED, PAYER, adjustment=True)

# The cashier's own box movements: no guest, no bill and no advice footers; the cheque and card draws name
# whom they were paid to.
MANAGER = ("المدير", "Manager")
CASH_DEPOSIT = kind("إيداع نقدي", "Cash deposit", "Credits", None, MANAGER, box=True)
CASH_DRAW = kind("سحب نقدي", "Cash draw", "Debits", None, PAYEE, box=True)
CHEQUE_DRAW = kind("سحب بشيك", "Cheque draw", "Debits", PAID, PAYEE, box=True)
CARD_DRAW = kind("سحب ببطاقة ائتمان", "Credit card draw", "Debits", PAID, PAYEE, box=True)
INS_DEPOSIT = kind("إيداع صندوق التأمين", "Insurance deposit", "Credits", None, MANAGER, box=True)
INS_DRAW = kind("سحب صندوق التأمين", "Insurance draw", "Debits", None, PAYEE, box=True)

FILES = [("402-1", COLLECTION, "cash"), ("402-2", COLLECTION, "cheque"), ("402-3", COLLECTION, "card"),
         ("410-1", OUTLAY, "cash"), ("410-2", OUTLAY, "cheque"),
         ("443-1", INS_COLLECTION, "cash"), ("443-2", INS_COLLECTION, "cheque"),
         ("444-1", INS_REFUND, "cash"), ("444-2", INS_REFUND, "cheque"),
         ("406", ADJUSTMENT, None),
         ("411", CASH_DEPOSIT, "cash"), ("412", CASH_DRAW, "cash"), ("413", CHEQUE_DRAW, "cheque"),
         ("468", CARD_DRAW, "card"), ("440", INS_DEPOSIT, "cash"), ("441", INS_DRAW, "cash")]

if __name__ == "__main__":
    folder = Path(__file__).resolve().parent.parent / "files" / "Reports"
    for name, k, pay in FILES:
        (folder / f"{name}.fr3").write_text(layout(k, pay, False), encoding="utf-8")
        (folder / f"{name}_e.fr3").write_text(layout(k, pay, True), encoding="utf-8")
