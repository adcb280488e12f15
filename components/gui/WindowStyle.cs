using System.Drawing;
using System.Windows.Forms;

namespace OrvixManaged.Gui
{
    /// <summary>Look shared by the dialog windows.</summary>
    internal static class WindowStyle
    {
        // The band across the top of each window; tests look for it in screenshots.
        public static readonly Color Header = Color.FromArgb(0x1f, 0x4e, 0x79);
        public const int HeaderHeight = 56;

        public static Panel NewHeader(out Label first, out Label second)
        {
            var header = new Panel
            {
                Name = "header",
                BackColor = Header,
                Dock = DockStyle.Top,
                Height = HeaderHeight,
            };
            first = new Label
            {
                Name = "kind",
                ForeColor = Color.White,
                Font = new Font(FontFamily.GenericSansSerif, 10f, FontStyle.Bold),
                Location = new Point(12, 8),
                AutoSize = true,
            };
            second = new Label
            {
                Name = "identity",
                ForeColor = Color.White,
                Location = new Point(12, 32),
                AutoSize = true,
            };
            header.Controls.Add(first);
            header.Controls.Add(second);
            return header;
        }

        public static void SetUp(Form form, string name, Size clientSize)
        {
            form.Name = name;
            form.ClientSize = clientSize;
            form.FormBorderStyle = FormBorderStyle.FixedDialog;
            form.MaximizeBox = false;
            form.MinimizeBox = false;
            form.ShowInTaskbar = true;
            form.StartPosition = FormStartPosition.CenterScreen;
        }
    }
}
