using System;
using System.Collections.Generic;
using System.Drawing;
using System.Globalization;
using System.Text;
using System.Windows.Forms;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// The control dialog's page of every feature the device describes, by category, with a
    /// visibility filter and a search box, each feature with the control its type calls for;
    /// settings files and user sets below. Every camera call is posted to the window's camera
    /// session; the window thread only shows what the session read. Values are read again every
    /// second while the page is shown, and after a write those the write invalidated.
    /// </summary>
    internal sealed class FeatureTreePage : TabPage
    {
        private const int PollMilliseconds = 1000;
        private const int RowHeight = 26;
        // Beyond this a number field is of no use to a person: the range is shown in the details.
        private const double FieldLimit = 1e15;

        private readonly Func<CameraSession> currentSession;
        private readonly WindowGate gate = new WindowGate();
        private readonly ComboBox visibility;
        private readonly TextBox search;
        private readonly Panel list;
        private readonly Label userSetNote, count;
        // Read-only text: a feature's whole description, or a long refusal, scrolls instead of
        // being cut.
        private readonly TextBox details, status;
        private readonly ComboBox userSet;
        private readonly Button loadUserSet, saveUserSet, browse, save, load;
        private readonly TextBox settingsFile, report;
        private readonly ToolTip tips = new ToolTip();
        private readonly Timer poll;
        private readonly List<Row> rows = new List<Row>();
        private readonly Dictionary<string, Row> byName = new Dictionary<string, Row>();
        private readonly List<Label> headers = new List<Label>();
        // Headings and rows in the tree's order.
        private readonly List<object> order = new List<object>();
        // A reason came or went since the rows were placed.
        private bool relayoutWanted;
        // The categories folded by the person, by path; kept when the tree is drawn anew.
        private readonly HashSet<string> folded = new HashSet<string>();
        // The session and the tree's shape the rows were made for.
        private CameraSession shownSession;
        private string shape;
        // A full reading is on its way: no other is asked for meanwhile, so a slow camera never
        // gathers a queue of them.
        private bool reading;
        private bool loading;

        private sealed class Row
        {
            public FeatureNode Node;
            public Label Caption;
            public Control Editor;
            public Label Note;
            // Its category's path ("Root/ImageFormatControl").
            public string Category;
        }

        // What the session read, handed to the window thread whole.
        private sealed class Reading
        {
            public FeatureNode[] Tree;
            public readonly Dictionary<string, string> Values = new Dictionary<string, string>();
            public readonly Dictionary<string, string> Failures = new Dictionary<string, string>();
            // Null when the camera has none; then UserSetsWhy says why.
            public string[] UserSets;
            public string UserSetsWhy;
            public bool Full;
        }

        // Where the host hears of each change that took; null for nowhere.
        public ControlNotices Notices { private get; set; }

        public FeatureTreePage(Func<CameraSession> session)
        {
            currentSession = session;
            Name = "featuresPage";
            Text = "Features";
            SuspendLayout();
            visibility = new ComboBox
            {
                Name = "featureVisibility",
                DropDownStyle = ComboBoxStyle.DropDownList,
                Location = new Point(4, 6),
                Width = 90,
            };
            visibility.Items.AddRange(new object[] { "Beginner", "Expert", "Guru" });
            visibility.SelectedIndex = 0;
            visibility.SelectedIndexChanged += (sender, e) => Relayout();
            search = new TextBox { Name = "featureSearch", Location = new Point(100, 6), Width = 170 };
            search.TextChanged += (sender, e) => Relayout();
            tips.SetToolTip(search, "Search by name");
            count = new Label
            {
                Name = "featureCount",
                Location = new Point(274, 9),
                Size = new Size(86, 20),
                ForeColor = Color.DimGray,
            };
            list = new Panel
            {
                Name = "featureList",
                Location = new Point(0, 34),
                Size = new Size(364, 292),
                AutoScroll = true,
                BorderStyle = BorderStyle.FixedSingle,
            };
            details = Readable("featureDetails", SystemColors.ControlText);
            // A long description scrolls rather than being cut.
            details.ScrollBars = ScrollBars.Vertical;
            status = Readable("featureStatus", Color.DarkRed);
            details.TextChanged += (sender, e) => PlaceBelowList();
            status.TextChanged += (sender, e) => PlaceBelowList();

            userSet = new ComboBox
            {
                Name = "userSet",
                DropDownStyle = ComboBoxStyle.DropDownList,
                Location = new Point(4, 408),
                Width = 110,
            };
            loadUserSet = new Button { Name = "loadUserSet", Text = "Load set", Location = new Point(118, 406), Width = 72 };
            loadUserSet.Click += (sender, e) => UserSet(false);
            saveUserSet = new Button { Name = "saveUserSet", Text = "Save set", Location = new Point(194, 406), Width = 72 };
            saveUserSet.Click += (sender, e) => UserSet(true);
            userSetNote = new Label
            {
                Name = "userSetNote",
                Location = new Point(270, 410),
                Size = new Size(90, 20),
                ForeColor = Color.DimGray,
                AutoEllipsis = true,
            };

            settingsFile = new TextBox { Name = "settingsFile", Location = new Point(4, 438), Width = 166 };
            tips.SetToolTip(settingsFile, "Settings file; Save and Load ask for one when empty");
            browse = new Button { Name = "browseSettings", Text = "...", Location = new Point(172, 436), Width = 28 };
            browse.Click += (sender, e) => Choose(false);
            save = new Button { Name = "saveSettings", Text = "Save", Location = new Point(204, 436), Width = 76 };
            save.Click += (sender, e) => Settings(true);
            load = new Button { Name = "loadSettings", Text = "Load", Location = new Point(284, 436), Width = 76 };
            load.Click += (sender, e) => Settings(false);
            report = new TextBox
            {
                Name = "settingsReport",
                Location = new Point(4, 466),
                Size = new Size(356, 72),
                Multiline = true,
                ReadOnly = true,
                ScrollBars = ScrollBars.Vertical,
            };
            Controls.AddRange(new Control[]
            {
                visibility, search, count, list, details, status, userSet, loadUserSet, saveUserSet, userSetNote,
                settingsFile, browse, save, load, report,
            });
            foreach (Control c in new Control[] { count })
            {
                c.Anchor = AnchorStyles.Top | AnchorStyles.Left;
            }
            poll = new Timer { Interval = PollMilliseconds };
            poll.Tick += (sender, e) => Poll();
            ResumeLayout(false);
            Enable(null);
        }

        private TextBox Readable(string name, Color colour)
        {
            return new TextBox
            {
                Name = name,
                Multiline = true,
                ReadOnly = true,
                BorderStyle = BorderStyle.None,
                BackColor = BackColor,
                ForeColor = colour,
                ScrollBars = ScrollBars.None,
                TabStop = false,
            };
        }

        // The list takes what the page has beside the fixed rows below it: no empty band.
        protected override void OnResize(EventArgs e)
        {
            base.OnResize(e);
            PlaceBelowList();
        }

        private void PlaceBelowList()
        {
            int w = ClientSize.Width, h = ClientSize.Height;
            if (w < 100 || h < 260)
            {
                return;
            }
            int y = h - 4;
            report.SetBounds(4, y -= 56, w - 8, 56);
            settingsFile.SetBounds(4, y -= 28, w - 202, settingsFile.Height);
            browse.SetBounds(w - 194, y - 2, 28, 24);
            save.SetBounds(w - 162, y - 2, 76, 24);
            load.SetBounds(w - 82, y - 2, 76, 24);
            userSet.SetBounds(4, y -= 28, 110, userSet.Height);
            loadUserSet.SetBounds(118, y - 2, 72, 24);
            saveUserSet.SetBounds(194, y - 2, 72, 24);
            userSetNote.SetBounds(270, y + 2, w - 274, 20);
            // The details and the status take room only while they say something.
            status.Visible = status.Text.Length > 0;
            details.Visible = details.Text.Length > 0;
            status.SetBounds(4, y -= status.Visible ? 32 : 0, w - 8, 30);
            details.SetBounds(4, y -= details.Visible ? 46 : 0, w - 8, 44);
            int listHeight = y - 36;
            bool wider = list.Width != w;
            if (list.Height != listHeight || wider)
            {
                list.SetBounds(0, 34, w, listHeight);
            }
            count.SetBounds(274, 9, w - 278, 20);
            search.Width = 170;
            if (rows.Count > 0 && wider)
            {
                Relayout(false);
            }
        }

        // The fixed groups as the quick page beside this one, where the form had them.
        public static TabControl Pages(Panel quick, FeatureTreePage features)
        {
            var pages = new TabControl
            {
                Name = "pages",
                Location = new Point(quick.Left - 6, quick.Top),
                Size = new Size(quick.Width + 6, quick.Height),
            };
            var quickPage = new TabPage { Name = "quickPage", Text = "Quick" };
            quick.Dock = DockStyle.Fill;
            quickPage.Controls.Add(quick);
            pages.TabPages.Add(quickPage);
            pages.TabPages.Add(features);
            pages.SelectedIndexChanged += (sender, e) => features.Poll();
            return pages;
        }

        // A text box confirmed as Enter does.
        public void Confirm(TextBox field)
        {
            Row row;
            if (field.Tag is string && byName.TryGetValue((string)field.Tag, out row) && row.Editor == field)
            {
                Write(row, field.Text);
            }
        }

        protected override void OnHandleCreated(EventArgs e)
        {
            base.OnHandleCreated(e);
            gate.Open(this);
            // A reading that met the handle gone never came back.
            reading = false;
            poll.Start();
            Poll();
        }

        protected override void OnHandleDestroyed(EventArgs e)
        {
            gate.Close();
            poll.Stop();
            base.OnHandleDestroyed(e);
        }

        protected override void Dispose(bool disposing)
        {
            if (disposing)
            {
                gate.Close();
                poll.Dispose();
                tips.Dispose();
            }
            base.Dispose(disposing);
        }

        private bool Shown
        {
            get
            {
                var pages = Parent as TabControl;
                Form form = FindForm();
                return pages != null && pages.SelectedTab == this && form != null && form.Visible;
            }
        }

        // Asks for a full reading while the page is shown and none is on its way.
        private void Poll()
        {
            CameraSession session = currentSession();
            if (session != shownSession)
            {
                Clear();
                shownSession = session;
                reading = false;
                Enable(session);
            }
            if (session == null || reading || !Shown || !IsHandleCreated)
            {
                return;
            }
            reading = true;
            session.Post(c =>
            {
                Reading r = null;
                try
                {
                    r = Read(c, null);
                }
                finally
                {
                    // A reading that failed (the session tells why) lets the next one be asked.
                    Reading got = r;
                    gate.Post(() =>
                    {
                        if (got != null)
                        {
                            Show(session, got);
                        }
                        else if (session == shownSession)
                        {
                            reading = false;
                        }
                    });
                }
            });
        }

        // On the session's thread: the tree, and the values of `names` (all for null).
        private static Reading Read(ManagedCameraBase c, ICollection<string> names)
        {
            var r = new Reading { Tree = c.ListFeatures(), Full = names == null };
            foreach (FeatureNode node in r.Tree)
            {
                if (!HasValue(node.Kind) || !node.Readable || !node.Available ||
                    (names != null && !names.Contains(node.Name)))
                {
                    continue;
                }
                try
                {
                    r.Values[node.Name] = c.Text(node.Name);
                }
                catch (CameraLostException)
                {
                    throw;
                }
                catch (Exception e)
                {
                    r.Failures[node.Name] = e.Message;
                }
            }
            if (r.Full)
            {
                try
                {
                    r.UserSets = c.ListUserSets();
                }
                catch (CameraLostException)
                {
                    throw;
                }
                catch (Exception e)
                {
                    r.UserSetsWhy = e.Message;
                }
            }
            return r;
        }

        private static bool HasValue(FeatureKind kind)
        {
            return kind == FeatureKind.Integer || kind == FeatureKind.Float || kind == FeatureKind.Boolean ||
                   kind == FeatureKind.Enumeration || kind == FeatureKind.String;
        }

        private void Show(CameraSession session, Reading r)
        {
            if (IsDisposed || session != shownSession)
            {
                return;
            }
            if (r.Full)
            {
                reading = false;
            }
            string now = Shape(r.Tree);
            if (now != shape)
            {
                Build(r.Tree);
                shape = now;
            }
            loading = true;
            try
            {
                foreach (FeatureNode node in r.Tree)
                {
                    Row row;
                    if (byName.TryGetValue(node.Name, out row))
                    {
                        row.Node = node;
                        string value;
                        if (r.Values.TryGetValue(node.Name, out value))
                        {
                            ShowValue(row, value);
                        }
                        string failure;
                        ShowState(row, r.Failures.TryGetValue(node.Name, out failure) ? failure : null);
                    }
                }
                if (r.Full)
                {
                    ShowUserSets(r);
                }
            }
            finally
            {
                loading = false;
            }
            if (relayoutWanted)
            {
                Relayout(false);
            }
        }

        // The names, kinds and entries: a tree of another shape is drawn anew.
        private static string Shape(FeatureNode[] tree)
        {
            var text = new StringBuilder();
            foreach (FeatureNode node in tree)
            {
                text.Append(node.Category).Append('/').Append(node.Name).Append(':').Append((int)node.Kind);
                foreach (FeatureChoice entry in node.Entries)
                {
                    text.Append(',').Append(entry.Name).Append(entry.Available ? '+' : '-');
                }
                text.Append('\n');
            }
            return text.ToString();
        }

        private void Clear()
        {
            list.Controls.Clear();
            foreach (Row row in rows)
            {
                row.Caption.Dispose();
                row.Editor.Dispose();
                row.Note.Dispose();
            }
            foreach (Label header in headers)
            {
                header.Dispose();
            }
            rows.Clear();
            byName.Clear();
            headers.Clear();
            order.Clear();
            shape = null;
            details.Text = "";
            status.Text = "";
            report.Text = "";
        }

        private void Build(FeatureNode[] tree)
        {
            string focused = null;
            foreach (Row row in rows)
            {
                if (row.Editor.ContainsFocus)
                {
                    focused = row.Node.Name;
                }
            }
            list.SuspendLayout();
            Clear();
            var byPath = new Dictionary<string, Label>();
            foreach (FeatureNode node in tree)
            {
                if (node.Kind == FeatureKind.Category)
                {
                    Header(byPath, node.Category + "/" + node.Name, DisplayName(node));
                    continue;
                }
                if (byName.ContainsKey(node.Name))
                {
                    continue;
                }
                if (!byPath.ContainsKey(node.Category))
                {
                    int slash = node.Category.LastIndexOf('/');
                    Header(byPath, node.Category, Words(slash < 0 ? node.Category : node.Category.Substring(slash + 1)));
                }
                var row = new Row
                {
                    Node = node,
                    Category = node.Category,
                    Caption = new Label { Name = "feature." + node.Name + "Caption", Text = DisplayName(node), Size = new Size(128, 20) },
                    Editor = Editor(node),
                    Note = new Label
                    {
                        Name = "feature." + node.Name + "Note",
                        ForeColor = Color.DimGray,
                        Size = new Size(62, 20),
                    },
                };
                row.Editor.Name = "feature." + node.Name;
                row.Editor.Tag = node.Name;
                row.Editor.Enter += (sender, e) => ShowDetails(row);
                row.Caption.Click += (sender, e) => ShowDetails(row);
                row.Note.Click += (sender, e) => ShowDetails(row);
                rows.Add(row);
                order.Add(row);
                byName[node.Name] = row;
                list.Controls.AddRange(new Control[] { row.Caption, row.Editor, row.Note });
            }
            list.Controls.AddRange(headers.ToArray());
            list.ResumeLayout(false);
            Relayout();
            Row again;
            if (focused != null && byName.TryGetValue(focused, out again))
            {
                again.Editor.Focus();
            }
        }

        // A category's heading, which folds and unfolds what is under it when clicked.
        private void Header(Dictionary<string, Label> byPath, string path, string text)
        {
            if (byPath.ContainsKey(path))
            {
                return;
            }
            var header = new Label { Name = "category." + path.Replace('/', '.'), Tag = path, Size = new Size(330, 20), Cursor = Cursors.Hand };
            header.Font = WindowStyle.BoldFont(header, 8.5f);
            header.AccessibleName = text;
            header.Click += (sender, e) =>
            {
                if (!folded.Remove(path))
                {
                    folded.Add(path);
                }
                Relayout();
            };
            byPath[path] = header;
            headers.Add(header);
            order.Add(header);
        }

        // The device's display name; one it does not give is made of the name's words
        // ("SensorHeight": "Sensor Height"), the name itself then shown in the details only.
        internal static string DisplayName(FeatureNode node)
        {
            return string.IsNullOrEmpty(node.DisplayName) || node.DisplayName == node.Name ? Words(node.Name) : node.DisplayName;
        }

        internal static string Words(string name)
        {
            var text = new StringBuilder();
            for (int i = 0; i < name.Length; i++)
            {
                char c = name[i];
                bool upper = char.IsUpper(c);
                if (i > 0 && upper && (char.IsLower(name[i - 1]) || char.IsDigit(name[i - 1]) ||
                                       (char.IsUpper(name[i - 1]) && i + 1 < name.Length && char.IsLower(name[i + 1]))))
                {
                    text.Append(' ');
                }
                text.Append(c == '_' ? ' ' : c);
            }
            return text.ToString();
        }

        // Read-only values as text one can read and copy, never a greyed field.
        private static bool ShownAsText(FeatureNode node)
        {
            return !node.Writable && !node.Locked && node.Kind != FeatureKind.Command && node.Kind != FeatureKind.Boolean;
        }

        private Control Editor(FeatureNode node)
        {
            string name = node.Name;
            if (ShownAsText(node))
            {
                return new TextBox { ReadOnly = true, BorderStyle = BorderStyle.None, BackColor = BackColor, TabStop = false };
            }
            switch (node.Kind)
            {
                case FeatureKind.Command:
                {
                    var button = new Button { Text = "Execute" };
                    button.Click += (sender, e) => Write(byName[name], "");
                    return button;
                }
                case FeatureKind.Boolean:
                {
                    var check = new CheckBox();
                    check.CheckedChanged += (sender, e) => Write(byName[name], check.Checked ? "true" : "false");
                    return check;
                }
                case FeatureKind.Enumeration:
                {
                    // Only what is available now is offered; a change of that draws the tree anew.
                    var box = new ComboBox { DropDownStyle = ComboBoxStyle.DropDownList };
                    foreach (FeatureChoice entry in node.Entries)
                    {
                        if (entry.Available)
                        {
                            box.Items.Add(entry.Name);
                        }
                    }
                    box.SelectedIndexChanged += (sender, e) =>
                    {
                        if (box.SelectedItem != null)
                        {
                            Write(byName[name], (string)box.SelectedItem);
                        }
                    };
                    return box;
                }
                case FeatureKind.String:
                {
                    var text = new TextBox();
                    text.KeyDown += (sender, e) =>
                    {
                        if (e.KeyCode == Keys.Enter)
                        {
                            Write(byName[name], text.Text);
                            e.Handled = e.SuppressKeyPress = true;
                        }
                    };
                    return text;
                }
                case FeatureKind.Integer:
                case FeatureKind.Float:
                {
                    if (!node.Writable && !node.Locked)
                    {
                        break;
                    }
                    var number = new NumberField
                    {
                        DecimalPlaces = node.Kind == FeatureKind.Float ? NumberField.DecimalsFor(node.Increment, 3) : 0,
                        Increment = node.Increment > 0 ? Decimal(node.Increment) : 1,
                    };
                    number.Requested += asked =>
                        Write(byName[name], number.Value.ToString(CultureInfo.InvariantCulture), asked);
                    return number;
                }
            }
            // Read only, or a register: the value as text.
            return new Label { AutoEllipsis = true };
        }

        private static decimal Decimal(double value)
        {
            if (double.IsNaN(value))
            {
                return 0;
            }
            return (decimal)Math.Max(-FieldLimit, Math.Min(FieldLimit, value));
        }

        private void ShowValue(Row row, string value)
        {
            Control editor = row.Editor;
            var number = editor as NumericUpDown;
            var check = editor as CheckBox;
            var box = editor as ComboBox;
            var text = editor as TextBox;
            if (number != null)
            {
                double read;
                if (double.TryParse(value, NumberStyles.Float, CultureInfo.InvariantCulture, out read) &&
                    !number.ContainsFocus)
                {
                    // The field's range is the feature's, widened to a value the device holds
                    // outside it.
                    decimal lo = Decimal(row.Node.Minimum), hi = Decimal(Math.Max(row.Node.Minimum, row.Node.Maximum));
                    decimal v = Decimal(read);
                    number.Minimum = Math.Min(lo, v);
                    number.Maximum = Math.Max(hi, v);
                    number.Value = v;
                }
            }
            else if (check != null)
            {
                check.Checked = value == "true";
            }
            else if (box != null)
            {
                // A value that is not offered (an entry not available now) selects nothing; the
                // details say what it is.
                box.SelectedIndex = box.Items.IndexOf(value);
            }
            else if (text != null)
            {
                string shown = text.ReadOnly ? Formatted(row.Node, value) : value;
                if (!text.ContainsFocus && text.Text != shown)
                {
                    text.Text = shown;
                }
            }
            else
            {
                editor.Text = value;
            }
        }

        // A number with the digits its increment needs; other text as it is.
        internal static string Formatted(FeatureNode node, string value)
        {
            double number;
            if ((node.Kind != FeatureKind.Float && node.Kind != FeatureKind.Integer) ||
                !double.TryParse(value, NumberStyles.Float, CultureInfo.InvariantCulture, out number))
            {
                return value;
            }
            if (node.Kind == FeatureKind.Integer)
            {
                return value;
            }
            int digits = NumberField.DecimalsFor(node.Increment, -1);
            return digits < 0 ? number.ToString("0.######", CultureInfo.InvariantCulture)
                              : number.ToString("F" + digits.ToString(CultureInfo.InvariantCulture), CultureInfo.InvariantCulture);
        }

        // Enabled where it can be written now; otherwise disabled, with the reason beside it.
        private void ShowState(Row row, string failure)
        {
            FeatureNode node = row.Node;
            string why = null;
            if (!node.Available)
            {
                why = "not available now";
            }
            else if (node.Locked)
            {
                why = string.IsNullOrEmpty(node.LockReason) ? "locked" : node.LockReason;
            }
            else if (!node.Writable && !ShownAsText(node))
            {
                why = "read only";
            }
            if (failure != null)
            {
                why = why == null ? failure : why + "; " + failure;
            }
            row.Editor.Enabled = why == null || (ShownAsText(node) && failure == null && node.Available);
            if (row.Note.Text != (why ?? ""))
            {
                row.Note.Text = why ?? "";
                relayoutWanted = true;
            }
            WindowStyle.SetTip(tips, row.Note, why ?? "");
            WindowStyle.SetTip(tips, row.Caption, Describe(node));
        }

        private static string Describe(FeatureNode node)
        {
            var text = new StringBuilder(node.Name).Append(" (").Append(node.Kind);
            if (node.Kind == FeatureKind.Integer || node.Kind == FeatureKind.Float)
            {
                text.Append(", ").Append(node.Minimum.ToString("G6", CultureInfo.InvariantCulture)).Append("..")
                    .Append(node.Maximum.ToString("G6", CultureInfo.InvariantCulture));
                if (node.Increment > 0)
                {
                    text.Append(" step ").Append(node.Increment.ToString("G6", CultureInfo.InvariantCulture));
                }
            }
            if (!string.IsNullOrEmpty(node.Unit))
            {
                text.Append(", ").Append(node.Unit);
            }
            text.Append(", ").Append(node.Visibility).Append(')');
            if (!string.IsNullOrEmpty(node.Description))
            {
                text.Append(": ").Append(node.Description);
            }
            if (!node.Available)
            {
                text.Append(" Not available now.");
            }
            else if (node.Locked)
            {
                text.Append(" Locked: ").Append(string.IsNullOrEmpty(node.LockReason) ? "by the device" : node.LockReason).Append('.');
            }
            return text.ToString();
        }

        private void ShowDetails(Row row)
        {
            details.Text = Describe(row.Node);
        }

        // Places the rows the filter and the search let through, under their categories.
        private void Relayout()
        {
            Relayout(true);
        }

        // Places the rows the filter and the search let through under their categories, those
        // of folded categories left out; each row as tall as its caption and reason need.
        private void Relayout(bool toTop)
        {
            relayoutWanted = false;
            int level = Math.Max(0, visibility.SelectedIndex);
            string wanted = search.Text.Trim();
            list.SuspendLayout();
            if (toTop)
            {
                list.AutoScrollPosition = Point.Empty;
            }
            Point scroll = list.AutoScrollPosition;
            var passing = new HashSet<Row>();
            var filled = new HashSet<string>();
            foreach (Row row in rows)
            {
                FeatureNode node = row.Node;
                if (node.Visibility != FeatureVisibility.Invisible && (int)node.Visibility <= level &&
                    (wanted.Length == 0 || node.Name.IndexOf(wanted, StringComparison.OrdinalIgnoreCase) >= 0 ||
                     DisplayName(node).IndexOf(wanted, StringComparison.OrdinalIgnoreCase) >= 0))
                {
                    passing.Add(row);
                    for (string path = row.Category; path.Length > 0; path = ParentPath(path))
                    {
                        filled.Add(path);
                    }
                }
            }
            int top = int.MaxValue;
            foreach (Label header in headers)
            {
                top = Math.Min(top, Depth((string)header.Tag));
            }
            int width = Math.Max(200, list.ClientSize.Width - SystemInformation.VerticalScrollBarWidth - 2);
            int y = 2 + scroll.Y;
            using (var fit = new TextFit())
            {
            foreach (object item in order)
            {
                var header = item as Label;
                if (header != null)
                {
                    var path = (string)header.Tag;
                    bool shown = filled.Contains(path) && !Hidden(ParentPath(path));
                    header.Visible = shown;
                    if (shown)
                    {
                        string text = (folded.Contains(path) ? "▸ " : "▾ ") + header.AccessibleName;
                        if (header.Text != text)
                        {
                            header.Text = text;
                        }
                        int indent = 10 * Math.Max(0, Depth(path) - top);
                        header.SetBounds(2 + indent, y + 2, width - 4 - indent, 20);
                        y += 24;
                    }
                    continue;
                }
                var row = (Row)item;
                bool visible = passing.Contains(row) && !Hidden(row.Category);
                row.Caption.Visible = row.Editor.Visible = visible;
                row.Note.Visible = visible && row.Note.Text.Length > 0;
                if (visible)
                {
                    y += PlaceRow(fit, row, y, width, 10 * Math.Max(0, Depth(row.Category) - top + 1));
                }
            }
            }
            list.ResumeLayout(true);
            count.Text = rows.Count == 0 ? "" : passing.Count + " of " + rows.Count;
        }

        // One row at `y`; returns its height.
        private static int PlaceRow(TextFit fit, Row row, int y, int width, int indent)
        {
            const int EditorLeft = 138, EditorWidth = 140;
            int captionWidth = EditorLeft - 4 - indent;
            int captionHeight = Math.Max(20, fit.WrappedHeight(row.Caption, row.Caption.Text, captionWidth) + 2);
            row.Caption.SetBounds(indent, y + 3, captionWidth, captionHeight);
            int height = Math.Max(RowHeight, captionHeight + 6);
            bool wide = row.Editor is TextBox && ((TextBox)row.Editor).ReadOnly && row.Note.Text.Length == 0;
            row.Editor.SetBounds(EditorLeft, y, wide ? width - EditorLeft : EditorWidth, row.Editor.Height);
            if (row.Note.Text.Length > 0)
            {
                int room = width - EditorLeft - EditorWidth - 4;
                if (fit.LineWidth(row.Note, row.Note.Text) <= room)
                {
                    row.Note.SetBounds(EditorLeft + EditorWidth + 4, y + 3, room, 20);
                }
                else
                {
                    // Under the editor, wrapped: no reason is cut.
                    int noteWidth = width - EditorLeft;
                    int noteHeight = fit.WrappedHeight(row.Note, row.Note.Text, noteWidth) + 2;
                    row.Note.SetBounds(EditorLeft, y + row.Editor.Height + 2, noteWidth, noteHeight);
                    height = Math.Max(height, row.Editor.Height + 4 + noteHeight);
                }
            }
            return height;
        }

        private static string ParentPath(string path)
        {
            int slash = path.LastIndexOf('/');
            return slash < 0 ? "" : path.Substring(0, slash);
        }

        private static int Depth(string path)
        {
            int depth = 0;
            foreach (char c in path)
            {
                if (c == '/')
                {
                    depth++;
                }
            }
            return depth;
        }

        // Folded, or under a folded category.
        private bool Hidden(string path)
        {
            for (; path.Length > 0; path = ParentPath(path))
            {
                if (folded.Contains(path))
                {
                    return true;
                }
            }
            return false;
        }

        // A write through the session, then what it invalidated read back: a clamped value shows
        // as the device now holds it.
        private void Write(Row row, string value)
        {
            Write(row, value, null);
        }

        // `asked`: what the person typed, before the field's range clamped it to `value`.
        private void Write(Row row, string value, decimal? asked)
        {
            CameraSession session = shownSession;
            string caption = row.Caption.Text;
            string wanted = asked.HasValue ? TextFit.Number(asked.Value) : value;
            if (loading || session == null)
            {
                return;
            }
            status.Text = "";
            string name = row.Node.Name;
            FeatureKind kind = row.Node.Kind;
            ControlNotices told = Notices;
            session.Post(c =>
            {
                string failure = null;
                try
                {
                    // The device's acquisition commands run the panel's own view: they never
                    // reach a stream the host acquires from (the camera refuses them then).
                    if (kind == FeatureKind.Command && IsViewCommand(name) && !c.IsAcquiring)
                    {
                        if (name == "AcquisitionStart")
                        {
                            session.Resume();
                        }
                        else
                        {
                            session.Pause();
                        }
                    }
                    else
                    {
                        c.SetText(name, value);
                    }
                }
                catch (CameraLostException)
                {
                    throw;
                }
                catch (Exception e)
                {
                    failure = e.Message;
                }
                var names = new List<string> { name };
                try
                {
                    names.AddRange(c.InvalidatedBy(name));
                }
                catch (CameraLostException)
                {
                    throw;
                }
                catch (Exception)
                {
                    // The next full reading brings the rest.
                }
                Reading r = Read(c, names);
                string now;
                if (failure == null && told != null && kind != FeatureKind.Command && r.Values.TryGetValue(name, out now))
                {
                    // As the quick page tells it: the table's features by their standard names.
                    string standard = StandardFeatures.StandardName(name);
                    told.SettingChanged(standard, standard == name ? now : c.Text(standard));
                }
                gate.Post(() =>
                {
                    Show(session, r);
                    string read;
                    if (failure != null)
                    {
                        status.Text = failure;
                    }
                    else if (kind != FeatureKind.Command && r.Values.TryGetValue(name, out read) &&
                             !Same(wanted, read))
                    {
                        status.Text = caption + ": asked " + wanted + ", the camera took " + read;
                    }
                });
            });
        }

        private static bool IsViewCommand(string name)
        {
            return name == "AcquisitionStart" || name == "AcquisitionStop" || name == "AcquisitionAbort";
        }

        private static bool Same(string asked, string read)
        {
            double a, b;
            if (asked == read)
            {
                return true;
            }
            return double.TryParse(asked, NumberStyles.Float, CultureInfo.InvariantCulture, out a) &&
                   double.TryParse(read, NumberStyles.Float, CultureInfo.InvariantCulture, out b) &&
                   Math.Abs(a - b) <= 1e-9 * Math.Max(1, Math.Max(Math.Abs(a), Math.Abs(b)));
        }

        private void ShowUserSets(Reading r)
        {
            bool has = r.UserSets != null && r.UserSets.Length > 0;
            object chosen = userSet.SelectedItem;
            userSet.Items.Clear();
            if (has)
            {
                userSet.Items.AddRange(r.UserSets);
                int index = chosen == null ? -1 : userSet.Items.IndexOf(chosen);
                userSet.SelectedIndex = index >= 0 ? index : 0;
            }
            userSet.Enabled = loadUserSet.Enabled = saveUserSet.Enabled = has;
            userSetNote.Text = has ? "" : "no user sets";
            WindowStyle.SetTip(tips, userSetNote, has ? "" : r.UserSetsWhy ?? "");
        }

        private void UserSet(bool saving)
        {
            CameraSession session = shownSession;
            var name = userSet.SelectedItem as string;
            if (session == null || name == null)
            {
                return;
            }
            status.Text = "";
            session.Post(c =>
            {
                string done;
                try
                {
                    if (saving)
                    {
                        c.SaveUserSet(name);
                        done = "Saved the camera's settings in user set " + name;
                    }
                    else
                    {
                        c.LoadUserSet(name);
                        done = "Loaded user set " + name;
                    }
                }
                catch (CameraLostException)
                {
                    throw;
                }
                catch (Exception e)
                {
                    done = e.Message;
                }
                Reading r = Read(c, null);
                gate.Post(() =>
                {
                    Show(session, r);
                    report.Text = done;
                });
            });
        }

        // The file from the box, or one the person picks when it is empty; null when they do not.
        private string Choose(bool saving)
        {
            using (FileDialog dialog = saving ? (FileDialog)new SaveFileDialog() : new OpenFileDialog())
            {
                dialog.Filter = "Camera settings (*.txt)|*.txt|All files (*.*)|*.*";
                dialog.FileName = settingsFile.Text;
                if (dialog.ShowDialog(FindForm()) != DialogResult.OK)
                {
                    return null;
                }
                settingsFile.Text = dialog.FileName;
                return dialog.FileName;
            }
        }

        private void Settings(bool saving)
        {
            CameraSession session = shownSession;
            string path = settingsFile.Text.Trim();
            if (session == null)
            {
                return;
            }
            if (path.Length == 0 && (path = Choose(saving)) == null)
            {
                return;
            }
            report.Text = (saving ? "Saving to " : "Loading ") + path + "...";
            session.Post(c =>
            {
                string text;
                try
                {
                    SettingsReport done = saving ? c.SaveSettings(path) : c.LoadSettings(path);
                    text = Report(saving, path, done);
                }
                catch (CameraLostException)
                {
                    throw;
                }
                catch (Exception e)
                {
                    text = e.Message;
                }
                Reading r = saving ? null : Read(c, null);
                gate.Post(() =>
                {
                    if (r != null)
                    {
                        Show(session, r);
                    }
                    report.Text = text;
                });
            });
        }

        private static string Report(bool saving, string path, SettingsReport done)
        {
            var text = new StringBuilder();
            text.Append(saving ? "Saved " : "Loaded ").Append(done.Written.Length)
                .Append(saving ? " features to " : " features as the file has them from ").Append(path);
            text.Append(done.Ok ? "." : "; not everything as the file says:");
            Issues(text, "Refused", done.Refused);
            Issues(text, "Clamped", done.Clamped);
            Issues(text, "Missing", done.Missing);
            return text.ToString();
        }

        private static void Issues(StringBuilder text, string kind, SettingsIssue[] issues)
        {
            foreach (SettingsIssue issue in issues)
            {
                text.Append("\r\n").Append(kind).Append(' ').Append(issue.Feature).Append(": ").Append(issue.Reason);
            }
        }

        private void Enable(CameraSession session)
        {
            bool has = session != null;
            foreach (Control c in new Control[] { save, load, browse, settingsFile })
            {
                c.Enabled = has;
            }
            if (!has)
            {
                userSet.Items.Clear();
                userSet.Enabled = loadUserSet.Enabled = saveUserSet.Enabled = false;
                userSetNote.Text = "";
            }
        }
    }
}
