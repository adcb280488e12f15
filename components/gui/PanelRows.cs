using System;
using System.Collections.Generic;
using System.Drawing;
using System.Globalization;
using System.Windows.Forms;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// A number field that tells what the person asked for, before the field's range clamped it:
    /// Requested carries the typed value (or the new value, for the arrows and the wheel), also
    /// when clamping left the field's value as it was.
    /// </summary>
    internal sealed class NumberField : NumericUpDown
    {
        private decimal? typed;
        private decimal last;
        private bool validating;

        public event Action<decimal> Requested;

        public NumberField()
        {
            // The toolkit leaves the focus where it was when the field's text is clicked (on a
            // list beside it, say), so that what is typed next would go there.
            foreach (Control c in Controls)
            {
                c.MouseDown += (sender, e) =>
                {
                    if (!ContainsFocus)
                    {
                        ((Control)sender).Focus();
                    }
                };
            }
        }

        // Typed and confirmed, as Tab or Enter does.
        public void Type(string text)
        {
            Text = text;
            UserEdit = true;
            ValidateEditText();
        }

        // The digits a step of `increment` needs: 0.1 one, 0.25 two, whole steps none.
        public static int DecimalsFor(double increment, int otherwise)
        {
            if (!(increment > 0) || double.IsInfinity(increment))
            {
                return otherwise;
            }
            for (int digits = 0; digits <= 6; digits++)
            {
                double scaled = increment * Math.Pow(10, digits);
                if (Math.Abs(scaled - Math.Round(scaled)) < 1e-9 * Math.Max(1, scaled))
                {
                    return digits;
                }
            }
            return 6;
        }

        protected override void ValidateEditText()
        {
            if (validating)
            {
                base.ValidateEditText();
                return;
            }
            validating = true;
            try
            {
                decimal value = 0;
                bool parsed = UserEdit && decimal.TryParse(Text, NumberStyles.Number | NumberStyles.AllowExponent,
                                                           CultureInfo.CurrentCulture, out value);
                // Value itself validates while the person edits: the last value it had instead.
                decimal before = last;
                typed = parsed ? value : (decimal?)null;
                base.ValidateEditText();
                decimal? left = typed;
                typed = null;
                // Clamped back to the value it had: no ValueChanged, but the person asked for more.
                if (left.HasValue && last == before && left.Value != last)
                {
                    Raise(left.Value);
                }
            }
            finally
            {
                validating = false;
            }
        }

        protected override void OnValueChanged(EventArgs e)
        {
            base.OnValueChanged(e);
            last = Value;
            decimal asked = typed ?? last;
            typed = null;
            Raise(asked);
        }

        private void Raise(decimal asked)
        {
            Action<decimal> handler = Requested;
            if (handler != null)
            {
                handler(asked);
            }
        }
    }

    /// <summary>
    /// What fits where: text measured as the toolkit draws labels, through drawing objects of
    /// its own, made and freed on the window thread (the toolkit's own TextRenderer leaves a
    /// string format to the finalizers each call, which libgdiplus cannot take beside this
    /// thread). One for a layout pass.
    /// </summary>
    internal sealed class TextFit : IDisposable
    {
        private readonly Bitmap bitmap;
        private readonly Graphics graphics;
        private readonly StringFormat wrapped, line;

        public TextFit()
        {
            WindowThread.Require("text measuring");
            bitmap = new Bitmap(1, 1);
            graphics = Graphics.FromImage(bitmap);
            wrapped = new StringFormat();
            line = new StringFormat(StringFormatFlags.NoWrap);
        }

        public void Dispose()
        {
            line.Dispose();
            wrapped.Dispose();
            graphics.Dispose();
            bitmap.Dispose();
        }

        // The height `text` takes wrapped to `width`.
        public int WrappedHeight(Control owner, string text, int width)
        {
            if (string.IsNullOrEmpty(text))
            {
                return 0;
            }
            return (int)Math.Ceiling(graphics.MeasureString(text, owner.Font, Math.Max(1, width - 2), wrapped).Height) + 1;
        }

        public int LineWidth(Control owner, string text)
        {
            if (string.IsNullOrEmpty(text))
            {
                return 0;
            }
            return (int)Math.Ceiling(graphics.MeasureString(text, owner.Font, PointF.Empty, line).Width) + 2;
        }

        public int LineHeight(Control owner)
        {
            return (int)Math.Ceiling(graphics.MeasureString("Xg", owner.Font, PointF.Empty, line).Height);
        }

        // A number as the camera library writes it, without a trailing zero.
        public static string Number(double value)
        {
            return value.ToString("0.######", CultureInfo.InvariantCulture);
        }

        public static string Number(decimal value)
        {
            return value.ToString("0.######", CultureInfo.InvariantCulture);
        }

#if ORVIX_TEST_HOOKS
        // Every shown label, button and check box of `root` whose text does not fit its bounds:
        // wider than the control on one line, or taller than it wrapped; one line each.
        public static string Clipped(Control root)
        {
            var found = new List<string>();
            using (var fit = new TextFit())
            {
                fit.Walk(root, found);
            }
            return string.Join("\n", found.ToArray());
        }

        private void Walk(Control c, List<string> found)
        {
            if (!c.Visible)
            {
                return;
            }
            string why = Check(c);
            if (why != null)
            {
                found.Add((c.Name.Length > 0 ? c.Name : c.GetType().Name) + " \"" + c.Text + "\": " + why);
            }
            foreach (Control child in c.Controls)
            {
                Walk(child, found);
            }
        }

        private string Check(Control c)
        {
            if (c.Text.Length == 0 || c is Form || c is TabPage || c is GroupBox || c is TextBoxBase ||
                c is ComboBox || c is UpDownBase || c is LiveImage || c is Panel)
            {
                return null;
            }
            int room = c.ClientSize.Width - c.Padding.Horizontal;
            int tall = c.ClientSize.Height - c.Padding.Vertical;
            if (c is Button || (c is CheckBox && ((CheckBox)c).Appearance == Appearance.Button))
            {
                // The border and the focus rectangle take a few pixels on each side.
                room -= 6;
            }
            else if (c is CheckBox || c is RadioButton)
            {
                room -= 18;
            }
            else if (!(c is Label))
            {
                return null;
            }
            int line = LineWidth(c, c.Text);
            int oneLine = LineHeight(c);
            if (line <= room && oneLine <= tall + 1)
            {
                return null;
            }
            bool wraps = c is Label && !((Label)c).AutoSize;
            if (wraps && WrappedHeight(c, c.Text, room) <= tall + 1)
            {
                return null;
            }
            return string.Format(CultureInfo.InvariantCulture, "needs {0}x{1}, has {2}x{3}", line,
                                 wraps ? WrappedHeight(c, c.Text, room) : oneLine, room, tall);
        }
#endif
    }

    /// <summary>
    /// One row of a settings group: a caption, its control (and one beside it, such as an auto
    /// mode), and the reason it is disabled. A reason too long for its place beside the control
    /// goes on the lines under it, wrapped, so that none is cut.
    /// </summary>
    internal sealed class PanelRow
    {
        public Label Caption;
        public Control Control;
        public Control Beside;
        public Label Note;
        // The control under the caption, across the group (an identifier, say).
        public bool Below;
        public bool Hidden;
        public bool BesideShown;
        // A feature beyond the table: a device without it does not show the row, and the group
        // names it in its line of features this camera lacks.
        public string HideWhenMissing;
        public int ControlWidth = 110;
    }

    /// <summary>A group box whose rows are placed by their contents.</summary>
    internal sealed class PanelGroup
    {
        public const int Width = 350;
        private const int CaptionLeft = 8, CaptionWidth = 128, ControlLeft = 140, BesideLeft = 254;
        private const int RowHeight = 28;

        public readonly GroupBox Box;
        public readonly List<PanelRow> Rows = new List<PanelRow>();
        private PanelRow lacking;

        public PanelGroup(string text)
        {
            Box = new GroupBox { Text = text, Width = Width };
        }

        // The line under the rows that names the features the device lacks; none hides it.
        public void ShowLacking(string name, List<string> features)
        {
            if (lacking == null)
            {
                lacking = Add(new PanelRow { Caption = new Label { Name = name, ForeColor = Color.DimGray } });
            }
            string text = features.Count == 0 ? "" : "This camera has no " + string.Join(", ", features.ToArray());
            if (lacking.Caption.Text != text)
            {
                lacking.Caption.Text = text;
            }
            lacking.Hidden = text.Length == 0;
        }

        public PanelRow Add(PanelRow row)
        {
            Rows.Add(row);
            foreach (Control c in new Control[] { row.Caption, row.Control, row.Beside, row.Note })
            {
                if (c != null)
                {
                    Box.Controls.Add(c);
                }
            }
            return row;
        }

        // Places the rows from the top; the box is then as tall as they need.
        public void Layout(TextFit fit)
        {
            int y = 18;
            foreach (PanelRow row in Rows)
            {
                bool shown = !row.Hidden;
                foreach (Control c in new Control[] { row.Caption, row.Control })
                {
                    if (c != null && c.Visible != shown)
                    {
                        c.Visible = shown;
                    }
                }
                if (row.Beside != null && row.Beside.Visible != (shown && row.BesideShown))
                {
                    row.Beside.Visible = shown && row.BesideShown;
                }
                if (!shown)
                {
                    if (row.Note != null)
                    {
                        row.Note.Visible = false;
                    }
                    continue;
                }
                int height = RowHeight;
                if (row.Caption != null)
                {
                    int captionHeight = Math.Max(20, fit.WrappedHeight(row.Caption, row.Caption.Text,
                                                                           row.Control == null ? Width - 16 : CaptionWidth) + 2);
                    row.Caption.SetBounds(CaptionLeft, y + 4, row.Control == null ? Width - 16 : CaptionWidth, captionHeight);
                    height = Math.Max(height, captionHeight + 8);
                }
                if (row.Control != null)
                {
                    if (row.Below)
                    {
                        row.Control.SetBounds(CaptionLeft, y + 22, Width - 2 * CaptionLeft, row.Control.Height);
                        height = 22 + row.Control.Height + 6;
                    }
                    else if (row.Caption == null)
                    {
                        row.Control.SetBounds(CaptionLeft, y, Width - 2 * CaptionLeft, row.Control.Height);
                    }
                    else
                    {
                        row.Control.SetBounds(ControlLeft, y, row.ControlWidth, row.Control.Height);
                    }
                }
                bool beside = row.Beside != null && row.BesideShown;
                if (beside)
                {
                    row.Beside.SetBounds(BesideLeft, y, Width - 8 - BesideLeft, row.Beside.Height);
                }
                Label note = row.Note;
                if (note != null)
                {
                    note.Visible = note.Text.Length > 0;
                    int room = Width - 8 - BesideLeft;
                    if (note.Visible && !beside && row.ControlWidth <= BesideLeft - ControlLeft - 4 &&
                        fit.LineWidth(note, note.Text) <= room)
                    {
                        note.SetBounds(BesideLeft, y + 4, room, 20);
                    }
                    else if (note.Visible)
                    {
                        // Under the control, across the rest of the row, wrapped.
                        int width = Width - 8 - ControlLeft;
                        int lines = fit.WrappedHeight(note, note.Text, width) + 2;
                        note.SetBounds(ControlLeft, y + height - 4, width, lines);
                        height += lines;
                    }
                }
                y += height;
            }
            Box.Height = y + 6;
        }
    }
}
