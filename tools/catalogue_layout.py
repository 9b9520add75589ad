"""The drawing of a list report (the report catalogue's lists, and other lists that read like them): the firm's
header, the title and the period at the head of every page, column heads repeated on every page, one row per
record, optional groups with their own totals, the report's count and totals, and the page numbers. One drawing
gives the Arabic layout (right to left) and its English twin (left to right).

    from catalogue_layout import Col, Group, write_pair
    write_pair("Jobs", "Jobs", "الوظائف", [Col("Item_id", "No.", "الرقم", 60, kind="number"),
                                            Col(("Name_e", "Name_a"), "Name", "الاسم")])

A column's value is a field name of the data set "db", a pair (English field, Arabic field) chosen by the
layout's language, or an expression text in brackets. Money columns are summed in the group footers and the
summary unless total=False.
"""

from pathlib import Path
from xml.sax.saxutils import quoteattr

import layout_tools
from layout_tools import GREY, INK, NAVY, PANEL, RULE, SHADE, WHITE, tr

PORTRAIT_W = 718.1  # printable width of an A4 portrait page with 10 mm margins, in layout pixels
LANDSCAPE_W = 1046.9  # the same on an A4 landscape page
MONEY = "#,##0.00"
REPORTS = Path(__file__).resolve().parent.parent / "files" / "Reports"

HEADER_VARIABLES = ["FirmName", "FirmNamee", "Address", "Addresse", "Phone", "Phonee", "AppName", "DateStart",
                    "DateEnd", "ShowHijriInReport"]


class Col:
    """kind: None (text read in the layout's direction), "money", "number" (read left to right) or "center"."""

    def __init__(self, value, en, ar, width=None, kind=None, total=None, align=None):
        self.value, self.en, self.ar, self.width, self.kind = value, en, ar, width, kind
        self.total = kind == "money" if total is None else total
        self.align = align or {"money": "right", "number": "center", "center": "center"}.get(kind, "start")

    def text(self, d):
        v = self.value
        if isinstance(v, tuple):
            v = v[0] if d.english else v[1]
        return v if v.startswith("[") else f'[db."{v}"]'

    def field(self):
        """The field a total sums."""
        return self.value[0] if isinstance(self.value, tuple) else self.value


class Group:
    """Rows are grouped while `condition` (an expression over the row, e.g. 'db."User_name"') keeps its value;
    the group's caption (English, Arabic: texts that may hold expressions) heads each group."""

    def __init__(self, condition, en, ar):
        self.condition, self.en, self.ar = condition, en, ar


def _widths(columns, W):
    fixed = sum(c.width for c in columns if c.width)
    free = [c for c in columns if not c.width]
    rest = W - fixed
    if free and rest < 60 * len(free):
        rest = 60 * len(free)
    scale = min(1.0, W / (fixed + (rest if free else 0)))
    return [round((c.width if c.width else rest / len(free)) * scale, 2) for c in columns]


def _period(d):
    # A report of one day has no end date; a report without dates shows no period line.
    one = tr(d, "التاريخ: ", "Date: ")
    frm, to = tr(d, "من ", "From "), tr(d, " إلى ", " to ")
    return (f"[IIF(<DateStart> = '', '', IIF(<DateEnd> = '', '{one}' + <DateStart>, "
            f"'{frm}' + <DateStart> + '{to}' + <DateEnd>))]")


def list_layout(english, title_en, title_ar, columns, *, landscape=False, group=None, subtitle=None,
                variables=(), count=("Records", "عدد السجلات"), summary_lines=()):
    """The layout's text. subtitle: (English, Arabic) texts under the period. summary_lines: extra lines of the
    summary, each (English, Arabic, value expression, kind) drawn as labelled boxes under the totals."""
    W = LANDSCAPE_W if landscape else PORTRAIT_W
    d = layout_tools.Drawing(english, W, size=10)
    widths = _widths(columns, W)

    def cell(x, w, top, h, text, **kw):
        d.memo(d.left(x, w), top, w, h, text, **kw)

    title = layout_tools.firm_lines(d)
    title.append(d.memo_xml(W / 2 - 220, 50, 440, 28, tr(d, title_ar, title_en), size=18, bold=True, color=NAVY,
                            align="center"))
    title.append(d.memo_xml(W / 2 - 220, 78, 440, 16, _period(d), color=GREY, align="center"))
    top = 94
    if subtitle:
        title.append(d.memo_xml(W / 2 - 260, top, 520, 16, tr(d, subtitle[1], subtitle[0]), color=INK,
                                align="center"))
        top += 16
    title.append(d.line_xml(0, top + 4, W, weight=2))
    title_h = top + 10

    x = 0.0
    for c, w in zip(columns, widths):
        cell(x, w, 0, 24, tr(d, c.ar, c.en), size=9, bold=True, color=WHITE, align="center", frame=WHITE, fill=NAVY,
             wrap=True)
        x += w
    head = d.take()

    x = 0.0
    for c, w in zip(columns, widths):
        cell(x, w, 0, 20, c.text(d), size=9, frame=RULE, frame_width=0.5, stretch=True, wrap=True, align=c.align,
             rtl=False if c.kind in ("money", "number") else None, fmt=MONEY if c.kind == "money" else None,
             kind="Row")
        x += w
    row = d.take()

    totals = [(i, c) for i, c in enumerate(columns) if c.total]
    first_total = totals[0][0] if totals else len(columns)
    label_w = sum(widths[:first_total])

    def total_cells(top, band, label, fill):
        if label_w >= 80:
            # Beside the count when both fit, else the whole width before the totals.
            lw = label_w - 220 if label_w >= 400 else label_w
            cell(label_w - lw, lw, top, 20, label, size=9, bold=True, color=NAVY, align="end")
        for i, c in totals:
            cell(sum(widths[:i]), widths[i], top, 20, f'[SUM(<db."{c.field()}">,{band})]', size=9, bold=True,
                 align="right", rtl=False, frame=NAVY, frame_width=0.5, fill=fill, fmt=MONEY)

    bands = [("TfrxPageHeader", "PageHeader1", title_h, "\n      ".join(title), "")]
    bands.append(("TfrxHeader", "Header1", 24, head, ' ReprintOnNewPage="True"'))
    if group:
        cell(0, W, 4, 20, tr(d, group.ar, group.en), size=10, bold=True, color=NAVY, fill=SHADE, frame=RULE,
             frame_width=0.5)
        bands.append(("TfrxGroupHeader", "GroupHeader1", 26, d.take(), f" Condition={quoteattr(group.condition)}"))
    bands.append(("TfrxMasterData", "MasterData1", 20, row,
                  ' DataSet="dr1" DataSetName="db" RowCount="0" Stretched="True"'))
    if group:
        gcount = tr(d, "العدد: [COUNT(MasterData1)]", "Count: [COUNT(MasterData1)]")
        if totals:
            total_cells(2, "MasterData1", tr(d, "إجمالي المجموعة", "Group total"), SHADE)
        below = 24 if totals and label_w < 400 else 0
        cell(0, 200, 2 + below, 20, gcount, size=9, color=GREY)
        bands.append(("TfrxGroupFooter", "GroupFooter1", 28 + below, d.take(), ""))

    d.line(0, 4, W, weight=1.5)
    top = 10
    if totals:
        total_cells(top, "MasterData1", tr(d, "الإجمالي", "Totals"), PANEL)
        # The count shares the totals' line only where the row's label leaves it room.
        if label_w < 400:
            top += 24
    cell(0, 220, top, 20, tr(d, f"{count[1]}: [COUNT(MasterData1)]", f"{count[0]}: [COUNT(MasterData1)]"),
         size=10, bold=True, color=NAVY)
    top += 26
    for en, ar, value, kind in summary_lines:
        d.memo(d.left(W - 420, 260), top, 260, 20, tr(d, ar, en), size=10, bold=True, color=NAVY, fill=SHADE,
               frame=RULE, frame_width=0.5)
        d.memo(d.left(W - 160, 160), top, 160, 20, value, size=10, bold=True, align="right", rtl=False, frame=NAVY,
               frame_width=0.5, fill=PANEL, fmt=MONEY if kind == "money" else None)
        top += 22
    bands.append(("TfrxReportSummary", "ReportSummary1", top + 4, d.take(), ""))

    d.line(0, 2, W, color=RULE, weight=1)
    d.memo(W / 2 - 100, 6, 200, 16, tr(d, "صفحة [Page#] من [TotalPages#]", "Page [Page#] of [TotalPages#]"), size=8,
           color=GREY, align="center")
    d.memo(d.left(0, 260), 6, 260, 16, "[AppName]", size=8, color=GREY)
    d.memo(d.left(W - 260, 260), 6, 260, 16, tr(d, "طبع في [Date] [Time]", "Printed [Date] [Time]"), size=8,
           color=GREY, align="end")
    bands.append(("TfrxPageFooter", "PageFooter1", 24, d.take(), ""))

    out = [layout_tools.report_opening(tr(d, title_ar, title_en), HEADER_VARIABLES + list(variables)).rstrip("\n")]
    if landscape:
        out.append('  <TfrxReportPage Name="Page1" PaperWidth="297" PaperHeight="210" PaperSize="9" '
                   'Orientation="poLandscape" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">')
    else:
        out.append('  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" '
                   'RightMargin="10" TopMargin="10" BottomMargin="10">')
    top = 16
    for tag, name, height, items, extra in bands:
        out += [f'    <{tag} Name="{name}" Left="0" Top="{top}" Width="{W}" Height="{height}"{extra}>',
                f"      {items}", f"    </{tag}>"]
        top += height + 16
    return "\n".join(out + ["  </TfrxReportPage>", "</TfrxReport>", ""])


def write_pair(name, title_en, title_ar, columns, folder=REPORTS, **options):
    """Writes "<name>.fr3" (Arabic) and "<name>_e.fr3" (English)."""
    (folder / f"{name}.fr3").write_text(list_layout(False, title_en, title_ar, columns, **options), encoding="utf-8")
    (folder / f"{name}_e.fr3").write_text(list_layout(True, title_en, title_ar, columns, **options), encoding="utf-8")
