using System.Collections.Generic;
using System.Drawing;
using System.Windows.Forms;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// The selection dialog's modal window: the simulated cameras, any number of them checked,
    /// OK and Cancel. A new window for each session.
    /// </summary>
    internal sealed class SelectionWindow : Form
    {
        private readonly CheckedListBox list;
        private readonly ManagedZetGuid[] cameras;

        private SelectionWindow(string title, ManagedZetGuid[] cameras, string[] names)
        {
            this.cameras = cameras;
            WindowStyle.SetUp(this, "CameraSelectionWindow", new Size(520, 262));
            Text = title ?? "";
            SuspendLayout();
            Label heading;
            Label hint;
            Controls.Add(WindowStyle.NewHeader(out heading, out hint));
            heading.Text = "Select the cameras to use";
            hint.Text = cameras.Length + " cameras found; check any number of them";

            list = new CheckedListBox
            {
                Name = "cameras",
                Location = new Point(12, 66),
                Size = new Size(496, 144),
                CheckOnClick = true,
                IntegralHeight = false,
            };
            for (int i = 0; i < cameras.Length; i++)
            {
                string name = names != null && i < names.Length && names[i] != null ? names[i] : "camera";
                list.Items.Add(name + "   " + (cameras[i] == null ? "" : cameras[i].ToString()));
            }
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
        public static bool Run(string title, ManagedZetGuid[] cameras, string[] names,
                               out ManagedZetGuid[] ids)
        {
            ManagedZetGuid[] picked = null;
            bool confirmed = UiThread.Run(() =>
            {
                using (var window = new SelectionWindow(title, cameras ?? new ManagedZetGuid[0], names))
                {
                    WindowRegistry.Add(window);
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
