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

        // Sets a tooltip only when its text changes: the toolkit's setting is slow enough that
        // panels refreshed every second would hold the window thread, and the live image, up.
        public static void SetTip(ToolTip tips, Control control, string text)
        {
            if (tips.GetToolTip(control) != (text ?? ""))
            {
                tips.SetToolTip(control, text);
            }
        }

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
                Location = new Point(12, 8),
                AutoSize = true,
            };
            first.Font = BoldFont(first, 10f);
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

        // A bold sans-serif font that goes (with its family) when the control is disposed, on the
        // window thread. Left to the finalizers, it would be freed on their thread while the
        // window thread makes fonts, and the drawing library's font records are not safe for
        // that: a long run of shown windows once ended in a double free there.
        public static Font BoldFont(Control owner, float size)
        {
            WindowThread.Require("a bold font");
            var family = FontFamily.GenericSansSerif;
            var font = new Font(family, size, FontStyle.Bold);
            owner.Disposed += (sender, e) =>
            {
                font.Dispose();
                family.Dispose();
            };
            return font;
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
