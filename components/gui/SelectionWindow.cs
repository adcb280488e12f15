using System;
using System.Collections.Generic;
using System.Drawing;
using System.Globalization;
using System.Net;
using System.Threading;
using System.Windows.Forms;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// The selection dialog's modal window: the cameras discovery finds, any number of them
    /// checked, OK and Cancel. The first discovery runs on a thread of its own while the window
    /// says it is searching (unless the host handed its own list over); then a watch keeps the
    /// list current: arrivals are added, departures removed, or marked when checked. Each row
    /// says why its camera cannot be opened; "Set address..." moves a GigE camera onto its
    /// interface's subnet. A new window for each session.
    /// </summary>
    internal sealed class SelectionWindow : Form
    {
        private const int WatchPeriodMilliseconds = 1000;
        // The watch's first round (a discovery of about a second, then the state reads) has told
        // every camera present by then; a host's row it has not told of is gone.
        private const int FirstRoundMilliseconds = 3000;
        private const int Edge = 12;

        private sealed class Row
        {
            public DiscoveredCamera Camera;
            public bool Gone;
            // Listed by the host, and not yet heard of by the watch.
            public bool Unconfirmed;
        }

        private readonly CheckedListBox list;
        private readonly Label hint;
        private readonly Label details;
        private readonly Button setAddress;
        private readonly DiscoveredCamera[] handed;
        private readonly List<Row> rows = new List<Row>();
        private CameraWatcher watcher;
        private AddressWindow addressWindow;
        private bool searching = true;

        private SelectionWindow(string title, DiscoveredCamera[] handed)
        {
            this.handed = handed;
            WindowStyle.SetUp(this, "CameraSelectionWindow", new Size(520, 292));
            Text = title ?? "";
            SuspendLayout();
            Label heading;
            Controls.Add(WindowStyle.NewHeader(out heading, out hint));
            // No window manager need draw a title bar: the title heads the content.
            heading.Text = string.IsNullOrEmpty(title) ? "Select the cameras to use" : title;
            hint.Text = "Searching for cameras...";

            list = new CheckedListBox
            {
                Name = "cameras",
                Location = new Point(Edge, 66),
                Size = new Size(496, 144),
                CheckOnClick = true,
                IntegralHeight = false,
                HorizontalScrollbar = true,
                Anchor = AnchorStyles.Top | AnchorStyles.Left | AnchorStyles.Right,
            };
            list.SelectedIndexChanged += (sender, e) => ShowDetails();
            Controls.Add(list);

            details = new Label
            {
                Name = "details",
                Location = new Point(Edge, 214),
                Size = new Size(496, 32),
                Anchor = AnchorStyles.Top | AnchorStyles.Left | AnchorStyles.Right,
            };
            Controls.Add(details);

            setAddress = new Button
            {
                Name = "address",
                Text = "Set address...",
                Location = new Point(Edge, 252),
                Size = new Size(110, 28),
                Enabled = false,
                Anchor = AnchorStyles.Bottom | AnchorStyles.Left,
            };
            setAddress.Click += (sender, e) => OpenAddressWindow();
            var ok = new Button
            {
                Name = "ok",
                Text = "OK",
                Location = new Point(348, 252),
                Size = new Size(76, 28),
                Anchor = AnchorStyles.Bottom | AnchorStyles.Right,
            };
            ok.Click += (sender, e) => Confirm();
            var cancel = new Button
            {
                Name = "cancel",
                Text = "Cancel",
                Location = new Point(432, 252),
                Size = new Size(76, 28),
                DialogResult = DialogResult.Cancel,
                Anchor = AnchorStyles.Bottom | AnchorStyles.Right,
            };
            Controls.Add(setAddress);
            Controls.Add(ok);
            Controls.Add(cancel);
            AcceptButton = ok;
            CancelButton = cancel;
            ResumeLayout(false);
        }

        // Runs one modal session on the window thread. On OK the checked cameras come back in
        // the order listed. `handed`, when not null, is the host's list: no discovery of its own
        // first, the watch only updates it.
        public static bool Run(string title, DiscoveredCamera[] handed, out ManagedZetGuid[] ids)
        {
            ManagedZetGuid[] picked = null;
            bool confirmed = UiThread.Run(() =>
            {
                using (var window = new SelectionWindow(title, handed))
                {
                    WindowRegistry.Add(window);
                    window.Shown += (sender, e) => window.Start();
                    UiThread.Post(WindowThread.CollectToolkitLeftovers);
                    try
                    {
                        if (window.ShowDialog() != DialogResult.OK)
                        {
                            return false;
                        }
                        picked = window.Checked();
                        return true;
                    }
                    finally
                    {
                        window.StopWatching();
                    }
                }
            });
            ids = picked;
            return confirmed;
        }

        private void Start()
        {
            if (handed != null)
            {
                Fill(handed, null);
                foreach (Row row in rows)
                {
                    row.Unconfirmed = true;
                }
                StartWatching();
                var firstRound = new System.Windows.Forms.Timer { Interval = FirstRoundMilliseconds };
                firstRound.Tick += (sender, e) =>
                {
                    firstRound.Dispose();
                    DropUnconfirmed();
                };
                firstRound.Start();
                return;
            }
            Discover(null);
        }

        // A discovery with states off the window thread, then `after` on it.
        private void Discover(Action after)
        {
            var search = new Thread(() =>
            {
                DiscoveredCamera[] found;
                string failure = null;
                try
                {
                    found = CameraDiscovery.RunWithStates();
                }
                catch (Exception e)
                {
                    found = new DiscoveredCamera[0];
                    failure = e.Message;
                }
                Post(() =>
                {
                    Fill(found, failure);
                    if (after != null)
                    {
                        after();
                    }
                    StartWatching();
                });
            });
            search.IsBackground = true;
            search.Name = "Camera discovery";
            search.Start();
        }

        // The person may have closed the window meanwhile.
        private void Post(Action action)
        {
            try
            {
                BeginInvoke((MethodInvoker)(() =>
                {
                    if (!IsDisposed)
                    {
                        action();
                    }
                }));
            }
            catch (InvalidOperationException)
            {
            }
        }

        private void StartWatching()
        {
            if (watcher != null || IsDisposed)
            {
                return;
            }
            watcher = CameraWatcher.Start(WatchPeriodMilliseconds,
                (camera, arrived) => Post(() => Change(camera, arrived)));
        }

        private void StopWatching()
        {
            if (watcher != null)
            {
                watcher.Dispose();
                watcher = null;
            }
        }

        // A whole discovery's answer: rows it lists are updated or added, checks kept; rows it
        // does not list go (or are marked gone when checked).
        private void Fill(DiscoveredCamera[] found, string failure)
        {
            searching = false;
            if (failure == null)
            {
                var listed = new HashSet<string>();
                foreach (DiscoveredCamera camera in found)
                {
                    listed.Add(camera.Guid.ToString());
                }
                for (int i = rows.Count - 1; i >= 0; i--)
                {
                    if (!listed.Contains(rows[i].Camera.Guid.ToString()))
                    {
                        Depart(i);
                    }
                }
            }
            foreach (DiscoveredCamera camera in found)
            {
                Arrive(camera);
            }
            Refresh(failure);
        }

        private void Change(DiscoveredCamera camera, bool arrived)
        {
            if (arrived)
            {
                Arrive(camera);
            }
            else
            {
                int index = IndexOf(camera.Guid);
                if (index >= 0)
                {
                    Depart(index);
                }
            }
            Refresh(null);
        }

        private void Arrive(DiscoveredCamera camera)
        {
            int index = IndexOf(camera.Guid);
            if (index < 0)
            {
                rows.Add(new Row { Camera = camera });
                list.Items.Add(RowText(rows[rows.Count - 1]));
                return;
            }
            rows[index].Camera = camera;
            rows[index].Gone = false;
            rows[index].Unconfirmed = false;
            SetItem(index);
        }

        private void DropUnconfirmed()
        {
            if (IsDisposed)
            {
                return;
            }
            for (int i = rows.Count - 1; i >= 0; i--)
            {
                if (rows[i].Unconfirmed)
                {
                    rows[i].Unconfirmed = false;
                    Depart(i);
                }
            }
            Refresh(null);
        }

        private void Depart(int index)
        {
            if (list.GetItemChecked(index))
            {
                rows[index].Gone = true;
                SetItem(index);
                return;
            }
            rows.RemoveAt(index);
            list.Items.RemoveAt(index);
        }

        private void SetItem(int index)
        {
            bool wasChecked = list.GetItemChecked(index);
            string text = RowText(rows[index]);
            if (!text.Equals(list.Items[index]))
            {
                list.Items[index] = text;
                list.SetItemChecked(index, wasChecked);
            }
        }

        // Identifiers compare by their words, as their text shows them.
        private int IndexOf(ManagedZetGuid guid)
        {
            string key = guid.ToString();
            for (int i = 0; i < rows.Count; i++)
            {
                if (rows[i].Camera.Guid.ToString() == key)
                {
                    return i;
                }
            }
            return -1;
        }

        private static string RowText(Row row)
        {
            string text = row.Camera.DisplayName + "   " + row.Camera.Guid;
            if (row.Gone)
            {
                return text + "   (gone)";
            }
            return row.Camera.CanOpen ? text : text + "   (" + row.Camera.StateText + ")";
        }

        private void Refresh(string failure)
        {
            if (failure != null)
            {
                hint.Text = "Discovery failed: " + failure;
            }
            else if (!searching)
            {
                hint.Text = rows.Count == 0 ? "No cameras found"
                    : rows.Count + " cameras found; check any number of them";
            }
            FitColumns();
            ShowDetails();
        }

        // The rows' whole text in view: the window grows to the widest row, as far as the screen
        // allows, and the list scrolls sideways beyond that.
        private void FitColumns()
        {
            int widest = 0;
            // Measured with drawing objects of the window's own: the toolkit's TextRenderer
            // leaves one to the finalizers each call.
            using (var fit = new TextFit())
            {
                foreach (object item in list.Items)
                {
                    // TextRenderer's padding, which the widths were first measured with.
                    widest = Math.Max(widest, fit.LineWidth(list, (string)item) + 7);
                }
            }
            // The check box and the frame beside the text.
            int needed = widest + 32;
            list.HorizontalExtent = needed;
            int screen = Screen.FromControl(this).WorkingArea.Width - 2 * Edge;
            int width = Math.Min(Math.Max(needed + 2 * Edge, ClientSize.Width), Math.Max(screen, 520));
            if (width != ClientSize.Width)
            {
                ClientSize = new Size(width, ClientSize.Height);
            }
        }

        private Row Selected
        {
            get
            {
                int index = list.SelectedIndex;
                return index >= 0 && index < rows.Count ? rows[index] : null;
            }
        }

        private void ShowDetails()
        {
            Row row = Selected;
            setAddress.Enabled = row != null && !row.Gone && CanSetAddress(row.Camera) && addressWindow == null;
            if (row == null)
            {
                details.Text = "";
                return;
            }
            details.Text = row.Camera.DisplayName + ": " + Why(row);
        }

        private static string Why(Row row)
        {
            if (row.Gone)
            {
                return "gone: it no longer answers discovery";
            }
            return row.Camera.CanOpen ? "available"
                : row.Camera.StateText + (row.Camera.Reason.Length == 0 ? "" : ": " + row.Camera.Reason);
        }

        private static bool CanSetAddress(DiscoveredCamera camera)
        {
            return camera.Transport == DiscoveredCamera.GigEVision && camera.InterfaceAddress.Length != 0
                && camera.InterfaceMask.Length != 0 && camera.MacAddress.Length != 0;
        }

        // OK closes the window only when every checked camera can be opened; otherwise the
        // window says which cannot, and why.
        private void Confirm()
        {
            for (int i = 0; i < rows.Count; i++)
            {
                if (list.GetItemChecked(i) && (rows[i].Gone || !rows[i].Camera.CanOpen))
                {
                    list.SelectedIndex = i;
                    details.Text = "Cannot confirm " + rows[i].Camera.DisplayName + ": " + Why(rows[i]);
                    return;
                }
            }
            DialogResult = DialogResult.OK;
        }

        private ManagedZetGuid[] Checked()
        {
            var picked = new List<ManagedZetGuid>();
            for (int i = 0; i < list.Items.Count; i++)
            {
                if (list.GetItemChecked(i))
                {
                    picked.Add(rows[i].Camera.Guid);
                }
            }
            return picked.ToArray();
        }

        private void OpenAddressWindow()
        {
            Row row = Selected;
            if (row == null || !CanSetAddress(row.Camera) || addressWindow != null)
            {
                return;
            }
            DiscoveredCamera camera = row.Camera;
            var taken = new List<string> { camera.InterfaceAddress };
            foreach (Row other in rows)
            {
                taken.Add(other.Camera.Address);
            }
            string proposed = ProposeAddress(camera.InterfaceAddress, camera.InterfaceMask, taken) ?? "";
            addressWindow = new AddressWindow(camera, proposed);
            WindowRegistry.Add(addressWindow);
            addressWindow.Accepted += (address, mask, gateway) => ForceAddress(camera, address, mask, gateway);
            addressWindow.FormClosed += (sender, e) =>
            {
                addressWindow = null;
                if (!IsDisposed)
                {
                    ShowDetails();
                }
            };
            ShowDetails();
            addressWindow.Show(this);
        }

        // FORCEIP off the window thread, then a whole discovery so that the row shows the camera
        // where it is now.
        private void ForceAddress(DiscoveredCamera camera, string address, string mask, string gateway)
        {
            hint.Text = "Setting the address of " + camera.DisplayName + " to " + address + "...";
            var force = new Thread(() =>
            {
                string failure = null;
                try
                {
                    CameraDiscovery.ForceAddress(camera, address, mask, gateway);
                }
                catch (Exception e)
                {
                    failure = e.Message;
                }
                Post(() =>
                {
                    if (failure != null)
                    {
                        hint.Text = "The address was not set: " + failure;
                        return;
                    }
                    hint.Text = "Address " + address + " set; searching again...";
                    Discover(null);
                });
            });
            force.IsBackground = true;
            force.Name = "Camera address";
            force.Start();
        }

        // The first address after the interface's own on its subnet that is neither the subnet's
        // network or broadcast address nor taken; null when the subnet has none free.
        internal static string ProposeAddress(string interfaceAddress, string mask, IEnumerable<string> taken)
        {
            uint local, net;
            if (!TryParse(interfaceAddress, out local) || !TryParse(mask, out net))
            {
                return null;
            }
            var used = new HashSet<uint>();
            foreach (string text in taken)
            {
                uint address;
                if (TryParse(text, out address))
                {
                    used.Add(address);
                }
            }
            uint host = ~net;
            uint network = local & net;
            // Tried at most a subnet's worth, and no more than a person would wait for.
            uint tries = Math.Min(host, 65536u);
            for (uint step = 1; step <= tries; step++)
            {
                uint candidate = network | ((local + step) & host);
                uint part = candidate & host;
                if (part != 0 && part != host && !used.Contains(candidate))
                {
                    return Dotted(candidate);
                }
            }
            return null;
        }

        private static bool TryParse(string text, out uint address)
        {
            address = 0;
            IPAddress parsed;
            if (text == null || !IPAddress.TryParse(text, out parsed)
                || parsed.AddressFamily != System.Net.Sockets.AddressFamily.InterNetwork)
            {
                return false;
            }
            byte[] bytes = parsed.GetAddressBytes();
            address = ((uint)bytes[0] << 24) | ((uint)bytes[1] << 16) | ((uint)bytes[2] << 8) | bytes[3];
            return true;
        }

        private static string Dotted(uint address)
        {
            return string.Format(CultureInfo.InvariantCulture, "{0}.{1}.{2}.{3}",
                address >> 24, (address >> 16) & 0xff, (address >> 8) & 0xff, address & 0xff);
        }
    }

    /// <summary>
    /// "Set address" for one GigE camera: the address proposed on its interface's subnet, the
    /// interface's mask, no gateway; OK hands them to the picker, which sends them.
    /// </summary>
    internal sealed class AddressWindow : Form
    {
        public delegate void Accept(string address, string mask, string gateway);

        public event Accept Accepted;

        private readonly TextBox address, mask, gateway;

        public AddressWindow(DiscoveredCamera camera, string proposed)
        {
            WindowStyle.SetUp(this, "CameraAddressWindow", new Size(420, 226));
            Text = "Set address";
            SuspendLayout();
            Label heading, identity;
            Controls.Add(WindowStyle.NewHeader(out heading, out identity));
            heading.Text = "Set address";
            identity.Text = camera.DisplayName + " on " + camera.InterfaceName + " (" + camera.InterfaceAddress + ")";
            address = Field("address", "Address", proposed, 66);
            mask = Field("mask", "Mask", camera.InterfaceMask, 98);
            gateway = Field("gateway", "Gateway", "0.0.0.0", 130);
            var ok = new Button { Name = "ok", Text = "OK", Location = new Point(248, 186), Size = new Size(76, 28) };
            ok.Click += (sender, e) =>
            {
                Accept accepted = Accepted;
                if (accepted != null)
                {
                    accepted(address.Text.Trim(), mask.Text.Trim(), gateway.Text.Trim());
                }
                Close();
            };
            var cancel = new Button
            {
                Name = "cancel",
                Text = "Cancel",
                Location = new Point(332, 186),
                Size = new Size(76, 28),
            };
            cancel.Click += (sender, e) => Close();
            Controls.Add(ok);
            Controls.Add(cancel);
            AcceptButton = ok;
            CancelButton = cancel;
            ResumeLayout(false);
        }

        private TextBox Field(string name, string caption, string value, int top)
        {
            Controls.Add(new Label { Text = caption, Location = new Point(12, top + 4), Size = new Size(80, 20) });
            var box = new TextBox { Name = name, Text = value, Location = new Point(96, top), Size = new Size(312, 24) };
            Controls.Add(box);
            return box;
        }
    }
}
