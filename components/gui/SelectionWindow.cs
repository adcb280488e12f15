using System;
using System.Collections.Generic;
using System.Drawing;
using System.Threading;
using System.Windows.Forms;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// The selection dialog's modal window: the cameras discovery finds, any number of them
    /// checked, OK and Cancel. Discovery runs on a thread of its own while the window says it is
    /// searching. A new window for each session.
    /// </summary>
    internal sealed class SelectionWindow : Form
    {
        private readonly CheckedListBox list;
        private readonly Label hint;
        private ManagedZetGuid[] cameras = new ManagedZetGuid[0];

        private SelectionWindow(string title)
        {
            WindowStyle.SetUp(this, "CameraSelectionWindow", new Size(520, 262));
            Text = title ?? "";
            SuspendLayout();
            Label heading;
            Controls.Add(WindowStyle.NewHeader(out heading, out hint));
            heading.Text = "Select the cameras to use";
            hint.Text = "Searching for cameras...";

            list = new CheckedListBox
            {
                Name = "cameras",
                Location = new Point(12, 66),
                Size = new Size(496, 144),
                CheckOnClick = true,
                IntegralHeight = false,
            };
            Controls.Add(list);

            var ok = new Button
            {
                Name = "ok",
                Text = "OK",
                Location = new Point(348, 222),
                Size = new Size(76, 28),
                DialogResult = DialogResult.OK,
            };
            var cancel = new Button
            {
                Name = "cancel",
                Text = "Cancel",
                Location = new Point(432, 222),
                Size = new Size(76, 28),
                DialogResult = DialogResult.Cancel,
            };
            Controls.Add(ok);
            Controls.Add(cancel);
            AcceptButton = ok;
            CancelButton = cancel;
            ResumeLayout(false);
        }

        // Runs one modal session on the window thread. On OK the checked cameras come back in
        // the order listed.
        public static bool Run(string title, out ManagedZetGuid[] ids)
        {
            ManagedZetGuid[] picked = null;
            bool confirmed = UiThread.Run(() =>
            {
                using (var window = new SelectionWindow(title))
                {
                    WindowRegistry.Add(window);
                    window.Shown += (sender, e) => window.StartSearch();
                    if (window.ShowDialog() != DialogResult.OK)
                    {
                        return false;
                    }
                    picked = window.Checked();
                    return true;
                }
            });
            ids = picked;
            return confirmed;
        }

        private void StartSearch()
        {
            var search = new Thread(() =>
            {
                DiscoveredCamera[] found;
                string failure = null;
                try
                {
                    found = CameraDiscovery.Run();
                }
                catch (Exception e)
                {
                    found = new DiscoveredCamera[0];
                    failure = e.Message;
                }
                // The person may have closed the window meanwhile.
                try
                {
                    BeginInvoke((MethodInvoker)(() => Fill(found, failure)));
                }
                catch (InvalidOperationException)
                {
                }
            });
            search.IsBackground = true;
            search.Name = "Camera discovery";
            search.Start();
        }

        private void Fill(DiscoveredCamera[] found, string failure)
        {
            if (IsDisposed)
            {
                return;
            }
            cameras = CameraSelectionDialog.Ids(found);
            list.BeginUpdate();
            foreach (DiscoveredCamera camera in found)
            {
                list.Items.Add(camera.DisplayName + "   " + camera.Guid);
            }
            list.EndUpdate();
            hint.Text = failure != null ? "Discovery failed: " + failure
                : found.Length == 0 ? "No cameras found"
                : found.Length + " cameras found; check any number of them";
        }

        private ManagedZetGuid[] Checked()
        {
            var picked = new List<ManagedZetGuid>();
            for (int i = 0; i < list.Items.Count; i++)
            {
                if (list.GetItemChecked(i))
                {
                    picked.Add(cameras[i]);
                }
            }
            return picked.ToArray();
        }
    }
}
