// Test builds only (ORVIX_TEST_HOOKS): the installed module carries none of this.
#if ORVIX_TEST_HOOKS
using System;
using System.Drawing;
using System.Globalization;
using System.Text;
using System.Windows.Forms;

namespace OrvixManaged.Gui
{
    /// <summary>DialogWindows' work, on the window thread.</summary>
    internal static class WindowHooks
    {
        public static string WaitForWindow(string title, int newerThan, int limitMilliseconds)
        {
            return WindowRegistry.WaitForWindow(title, newerThan, limitMilliseconds);
        }

        public static string ControlBounds(string title, string control)
        {
            // "<list>/<n>" names item n of a list.
            int slash = control.IndexOf('/');
            return UiThread.Run(() =>
            {
                Control c = WindowRegistry.Get(title, slash < 0 ? control : control.Substring(0, slash));
                var bounds = new Rectangle(Point.Empty, c.Size);
                if (slash >= 0)
                {
                    var list = c as ListBox;
                    if (list == null)
                    {
                        throw new ArgumentException(c.Name + " is not a list");
                    }
                    bounds = list.GetItemRectangle(int.Parse(control.Substring(slash + 1), CultureInfo.InvariantCulture));
                }
                Point origin = c.PointToScreen(bounds.Location);
                return string.Format(CultureInfo.InvariantCulture, "{0} {1} {2} {3}",
                    origin.X, origin.Y, bounds.Width, bounds.Height);
            });
        }

        public static string ControlText(string title, string control)
        {
            return UiThread.Run(() =>
            {
                Control c = WindowRegistry.Get(title, control);
                var list = c as CheckedListBox;
                if (list == null)
                {
                    return c.Text;
                }
                var text = new StringBuilder();
                for (int i = 0; i < list.Items.Count; i++)
                {
                    text.Append(list.GetItemChecked(i) ? "[x] " : "[ ] ").Append(list.Items[i]).Append('\n');
                }
                return text.ToString();
            });
        }

        public static string ClippedText(string title)
        {
            return UiThread.Run(() => TextFit.Clipped(WindowRegistry.Get(title)));
        }

        public static int WindowsAlive()
        {
            return UiThread.Run(() => WindowRegistry.Alive);
        }

        public static bool ControlVisible(string title, string control)
        {
            return UiThread.Run(() => WindowRegistry.Get(title, control).Visible);
        }

        public static bool ControlEnabled(string title, string control)
        {
            return UiThread.Run(() => WindowRegistry.Get(title, control).Enabled);
        }

        public static void Act(string title, string control, string action, string value)
        {
            UiThread.Run(() =>
            {
                if (action == "close")
                {
                    WindowRegistry.Get(title).Close();
                    return;
                }
                Control c = WindowRegistry.Get(title, control);
                var live = c as LiveImage;
                if (live != null)
                {
                    live.Act(action, value);
                }
                else if (action == "click")
                {
                    var button = c as Button;
                    if (button == null)
                    {
                        throw new ArgumentException(control + " is not a button");
                    }
                    button.PerformClick();
                }
                else if (action == "set")
                {
                    Set(c, value);
                }
                else if (action == "show")
                {
                    Reveal(c);
                }
                else
                {
                    throw new ArgumentException("unknown action " + action);
                }
            });
            Settle();
        }

        // The windows have handled their input, the camera sessions have made the changes asked
        // of them, and the windows show what the sessions read back.
        public static void Settle()
        {
            UiThread.Run(X11.Settle);
            CameraSession.SettleAll(10000);
            UiThread.Run(X11.Settle);
        }

        // Brings a control into view as the person would: its page chosen, its panel scrolled.
        private static void Reveal(Control c)
        {
            for (Control child = c, parent = c.Parent; parent != null; child = parent, parent = parent.Parent)
            {
                var page = child as TabPage;
                var pages = parent as TabControl;
                if (page != null && pages != null)
                {
                    pages.SelectedTab = page;
                }
                var scrolled = parent as ScrollableControl;
                if (scrolled != null && scrolled.AutoScroll)
                {
                    // The toolkit's own ScrollControlIntoView reads a nested control's place as
                    // if it were a direct child.
                    Point at = scrolled.PointToClient(c.PointToScreen(Point.Empty));
                    Point now = scrolled.AutoScrollPosition;
                    int below = at.Y + c.Height - scrolled.ClientSize.Height + 8;
                    int above = at.Y - 8;
                    int y = -now.Y + (below > 0 ? below : above < 0 ? above : 0);
                    scrolled.AutoScrollPosition = new Point(-now.X, Math.Max(0, y));
                }
            }
        }

        private static void Set(Control c, string value)
        {
            var number = c as NumericUpDown;
            var bar = c as TrackBar;
            var list = c as CheckedListBox;
            var check = c as CheckBox;
            var choice = c as ComboBox;
            var text = c as TextBox;
            var pages = c as TabControl;
            var field = c as NumberField;
            if (field != null)
            {
                // As typed, then confirmed as Tab does: out of range too.
                field.Type(value);
            }
            else if (pages != null)
            {
                // A page by its name.
                pages.SelectedTab = pages.TabPages[value];
            }
            else if (check != null)
            {
                check.Checked = value == "1";
            }
            else if (choice != null)
            {
                choice.SelectedItem = value;
            }
            else if (text != null)
            {
                // As typed, then confirmed as Enter does.
                text.Text = value;
                var form = c.FindForm() as ControlForm;
                if (form != null)
                {
                    form.Confirm(text);
                }
            }
            else if (number != null)
            {
                number.Value = decimal.Parse(value, CultureInfo.InvariantCulture);
            }
            else if (bar != null)
            {
                bar.Value = int.Parse(value, CultureInfo.InvariantCulture);
            }
            else if (list != null)
            {
                for (int i = 0; i < list.Items.Count; i++)
                {
                    list.SetItemChecked(i, false);
                }
                foreach (string item in value.Split(new[] { ',' }, StringSplitOptions.RemoveEmptyEntries))
                {
                    list.SetItemChecked(int.Parse(item, CultureInfo.InvariantCulture), true);
                }
            }
            else
            {
                throw new ArgumentException(c.Name + " cannot be set");
            }
        }
    }
}
#endif
