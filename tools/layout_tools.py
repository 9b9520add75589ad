"""The drawing helpers of the layout tools (make_*_layouts.py): objects of a .fr3 report layout written as
XML elements, placed from the reading start so that one drawing gives both the Arabic layout (right to left)
and its English twin (left to right). Each tool draws on a Drawing of its page's printable width.

A report that can run past one page (a list, a book, a statement, an invoice) draws the firm, its title and its
criteria (the period, the day, the cashier, the group, the bill) in a page header, not in a report title: the
first page looks the same either way, and every later page still names the hotel, the report and what it
covers. The receipts, made to fit one page, keep a report title.

The attribute order of the written elements is part of the files: the layouts are kept in the repository,
and a regenerated layout must not differ from the stored one unless its drawing changed.
"""

from xml.sax.saxutils import quoteattr

NAVY, GREY, INK, RED, WHITE = 6240799, 8417899, 1710618, 2097328, 16777215
RULE, SHADE, PANEL = 13419192, 16117480, 16447219


def tr(d, arabic, english):
    return english if d.english else arabic


def f(ds, name):
    return f'[{ds}."{name}"]'


def by_lang(ds, arabic, english):
    return lambda d: f(ds, english if d.english else arabic)


def hijri_date(d, field):
    """The label and the value of a Hijri date row beside a Gregorian date: both show only while the setting
    ShowHijriInReport is on, so that without it the Gregorian date stands alone and no label names a date that
    is not printed. field: the Hijri date as an expression, '<db."VoucherdateH">'."""
    label = tr(d, "التاريخ الهجري", "Hijri date")
    return (f"[IIF(<ShowHijriInReport> = '1', '{label}', '')]",
            f"[IIF(<ShowHijriInReport> = '1', {field}, '')]")


class Drawing:
    """Objects of one layout. width: the page's printable width in layout pixels. wrap_spacing: wrapped memos
    carry an explicit line spacing of 0 (the receipts' look). size: the memos' font size when none is given."""

    def __init__(self, english, width, wrap_spacing=False, size=11):
        self.english = english
        self.W = width
        self.wrap_spacing = wrap_spacing
        self.size = size
        self.items = []
        self.n = 0

    def name(self, kind):
        self.n += 1
        return f"{kind}{self.n}"

    # x counted from the reading start (the right edge in Arabic, the left edge in English).
    def left(self, start, width):
        return round(start, 2) if self.english else round(self.W - start - width, 2)

    def memo_xml(self, left, top, width, height, text, size=None, bold=False, color=INK, align="start", rtl=None,
                 frame=False, frame_width=1, fill=None, wrap=False, fmt=None, stretch=False, font="Arial",
                 kind="Memo"):
        """A memo element. align: "start" and "end" of the reading direction, or a physical side or "center".
        frame: True for the ruled cell frame, or a colour. fmt: "date" for yyyymmdd numbers, else a numeric
        display format."""
        size = self.size if size is None else size
        if align == "start":
            halign = "haLeft" if self.english else "haRight"
        elif align == "end":
            halign = "haRight" if self.english else "haLeft"
        else:
            halign = {"center": "haCenter", "left": "haLeft", "right": "haRight"}[align]
        if rtl is None:
            rtl = not self.english
        attrs = [("Name", self.name(kind)), ("Left", left), ("Top", top), ("Width", width), ("Height", height),
                 ("Font.Charset", 1), ("Font.Color", color), ("Font.Height", -size), ("Font.Name", font),
                 ("Font.Style", 1 if bold else 0), ("HAlign", halign), ("VAlign", "vaCenter"),
                 ("RTLReading", "True" if rtl else "False"), ("WordWrap", "True" if wrap else "False"),
                 ("GapX", 4)]
        if frame is True:
            attrs += [("Frame.Typ", 15), ("Frame.Width", frame_width), ("Frame.Color", RULE)]
        elif frame not in (False, None):
            attrs += [("Frame.Typ", 15), ("Frame.Width", frame_width), ("Frame.Color", frame)]
        if fill is not None:
            attrs.append(("Fill.BackColor", fill))
        if wrap and self.wrap_spacing:
            attrs.append(("LineSpacing", 0))
        if stretch:
            attrs.append(("StretchMode", "smMaxHeight"))
        if fmt == "date":
            # The date variables are yyyymmdd numbers; the data sets' dates are texts already.
            attrs += [("DisplayFormat.FormatStr", "dd-mm-yyyy" if self.english else "yyyy-mm-dd"),
                      ("DisplayFormat.Kind", "fkDateTime")]
        elif fmt:
            attrs += [("DisplayFormat.FormatStr", fmt), ("DisplayFormat.Kind", "fkNumeric")]
        attrs.append(("Text", text))
        return "<TfrxMemoView " + " ".join(f"{k}={quoteattr(str(v))}" for k, v in attrs) + "/>"

    def memo(self, *args, **kwargs):
        self.items.append(self.memo_xml(*args, **kwargs))

    def line_xml(self, left, top, width, color=NAVY, weight=1, dotted=False):
        style = ' Frame.Style="fsDot"' if dotted else ""
        return (f'<TfrxLineView Name="{self.name("Line")}" Left="{left}" Top="{top}" Width="{width}" '
                f'Height="0" Frame.Color="{color}" Frame.Width="{weight}"{style} Diagonal="False"/>')

    def line(self, *args, **kwargs):
        self.items.append(self.line_xml(*args, **kwargs))

    def panel(self, left, top, width, height):
        self.items.append(f'<TfrxShapeView Name="{self.name("Shape")}" Left="{left}" Top="{top}" Width="{width}" '
                          f'Height="{height}" Shape="skRoundRectangle" Curve="2" Frame.Color="{NAVY}" '
                          f'Frame.Width="1" Fill.BackColor="{PANEL}"/>')

    def qr(self, left, top):
        self.items.append(f'<TfrxQRcode Name="{self.name("QRCode")}" Left="{left}" Top="{top}" Width="120" '
                          f'Height="120" Text="" CodeParams.PixelSize="3" CodeParams.Margin="2" '
                          f'CodeParams.Level="QualityMedium"/>')

    # A labelled row of cells from the reading start: (label, value, label width, value width, options); a
    # value width of None takes the rest of the line; a label width of 0 draws no label.
    def row(self, top, height, cells, size=13, wrap=False, label_size=12):
        x = 0.0
        for label, value, lw, vw, opts in cells:
            vw = self.W - x - lw if vw is None else vw
            if lw:
                self.memo(self.left(x, lw), top, lw, height, label, size=label_size, bold=True, frame=True,
                          fill=SHADE)
            self.memo(self.left(x + lw, vw), top, vw, height, value, size=opts.get("size", size),
                      bold=opts.get("bold", False), color=opts.get("color", INK), frame=True, wrap=wrap,
                      fmt=opts.get("fmt"), align=opts.get("align", "start"), rtl=opts.get("rtl"))
            x += lw + vw

    def take(self):
        items, self.items = self.items, []
        return "\n      ".join(items)


# A table: its caption and column heads (the header band) and its cells (the data band). Each column is
# (Arabic head, English head, width or None for the rest, value, options).
def table(d, caption, columns):
    fixed = sum(c[2] for c in columns if c[2] is not None)
    widths = [c[2] if c[2] is not None else round(d.W - fixed, 2) for c in columns]
    d.memo(d.left(0, d.W), 0, d.W, 22, caption, size=12, bold=True, color=NAVY)
    x = 0.0
    for (head_a, head_e, _, _, _), w in zip(columns, widths):
        d.memo(d.left(x, w), 22, w, 22, tr(d, head_a, head_e), size=9, bold=True, frame=True, fill=SHADE,
               align="center", wrap=True)
        x += w
    head = d.take()
    x = 0.0
    for (_, _, _, value, opts), w in zip(columns, widths):
        value = value(d) if callable(value) else value
        d.memo(d.left(x, w), 0, w, 20, value, size=opts.get("size", 10), frame=True, stretch=True,
               wrap=True, fmt=opts.get("fmt"), align=opts.get("align", "start"), rtl=opts.get("rtl"))
        x += w
    return head, d.take()


# --- Lists on an A4 landscape page (the day books' look) ----------------------------------------------------

LIST_W = 1046.9  # printable width of an A4 landscape page with 10 mm margins, in layout pixels


def firm_lines(d):
    """The firm's names, addresses and phone lines of a list's title: Arabic on the right, English on the left,
    in both languages."""
    W = d.W
    return [
        d.memo_xml(W - 360, 0, 360, 24, "[FirmName]", size=16, bold=True, color=NAVY, align="right", rtl=True,
                   font="Noto Naskh Arabic"),
        d.memo_xml(W - 360, 24, 360, 16, "[Address]", color=GREY, align="right", rtl=True),
        d.memo_xml(W - 360, 40, 360, 16, "[Phone]", color=GREY, align="right", rtl=True),
        d.memo_xml(0, 0, 360, 24, "[FirmNamee]", size=16, bold=True, color=NAVY, align="left", rtl=False),
        d.memo_xml(0, 24, 360, 16, "[Addresse]", color=GREY, align="left", rtl=False),
        d.memo_xml(0, 40, 360, 16, "[Phonee]", color=GREY, align="left", rtl=False),
    ]


def band_xml(width, tag, name, top, height, items, extra=""):
    inner = "\n".join("      " + i for i in items)
    return (f'    <{tag} Name="{name}" Left="0" Top="{top}" Width="{width}" Height="{height}"{extra}>\n'
            f'{inner}\n    </{tag}>')


def landscape_list(title, variables, bands):
    """A whole layout file: the data set "db", the variables (empty by default) and one A4 landscape page."""
    return "\n".join([
        '<?xml version="1.0" encoding="utf-8"?>',
        f'<TfrxReport Version="6.9" ReportOptions.Name={quoteattr(title)} ScriptLanguage="PascalScript" '
        'ScriptText.Text="begin&#13;&#10;&#13;&#10;end.">',
        '  <Datasets>',
        '    <item DataSet="dr1" DataSetName="db"/>',
        '  </Datasets>',
        '  <Variables>',
        '    <item Name=" Header"/>',
        *[f'    <item Name="{v}" Value="\'\'"/>' for v in variables],
        '  </Variables>',
        '  <TfrxDataPage Name="Data" Height="1000" Left="0" Top="0" Width="1000"/>',
        '  <TfrxReportPage Name="Page1" PaperWidth="297" PaperHeight="210" PaperSize="9" Orientation="poLandscape" '
        'LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">',
        *bands,
        '  </TfrxReportPage>',
        '</TfrxReport>',
        '',
    ])


def report_opening(name, variables):
    """The layout's text up to its first page: the root named `name`, the data set "db" and the variables
    (each an empty text until the print sets it)."""
    var_items = "\n    ".join(f'<item Name="{v}" Value="\'\'"/>' for v in variables)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9" ReportOptions.Name={quoteattr(name)} ScriptLanguage="PascalScript" ScriptText.Text="begin&#13;&#10;&#13;&#10;end.">
  <Datasets>
    <item DataSet="dr1" DataSetName="db"/>
  </Datasets>
  <Variables>
    <item Name=" Header"/>
    {var_items}
  </Variables>
  <TfrxDataPage Name="Data" Height="1000" Left="0" Top="0" Width="1000"/>
"""
