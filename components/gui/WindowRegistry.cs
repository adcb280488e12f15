using System;
using System.Collections.Generic;
using System.Drawing;
using System.Globalization;
using System.Threading;
using System.Windows.Forms;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// The dialog windows that exist, for DialogWindows to find by title, and a signal for each
    /// change of what is on screen. Only test builds keep them; the installed module just counts.
    /// </summary>
    internal static class WindowRegistry
    {
        // On the window thread, right after creating the window.
        public static void Add(Form form)
        {
            Windowing.NoteOpened();
            // The toolkit would keep what it knew of the window's X windows for good.
            form.Disposed += (sender, e) => X11.ReleaseDestroyed();
#if ORVIX_TEST_HOOKS
            Track(form);
#endif
        }

#if ORVIX_TEST_HOOKS
        // Window thread only.
        private static readonly List<Form> forms = new List<Form>();
        // Each window's number, in the order they were made.
        private static readonly Dictionary<Form, int> numbers = new Dictionary<Form, int>();
        private static int made;
        private static readonly object signal = new object();
        private static int changes;

        // Windows not yet disposed, shown or not. Window thread only.
        public static int Alive
        {
            get { return forms.Count; }
        }

        private static void Track(Form form)
        {
            forms.Add(form);
            numbers[form] = ++made;
            form.VisibleChanged += (sender, e) => Changed();
            form.TextChanged += (sender, e) => Changed();
            form.Disposed += (sender, e) =>
            {
                forms.Remove(form);
                numbers.Remove(form);
                Changed();
            };
            Changed();
        }

        // Waits until a visible window made after window number `newerThan` has this title,
        // then until it is drawn. Returns "<x> <y> <width> <height> <window> <number>": its
        // client area on screen, its top-level X window and its number.
        public static string WaitForWindow(string title, int newerThan, int limitMilliseconds)
        {
            DateTime deadline = DateTime.UtcNow.AddMilliseconds(limitMilliseconds);
            while (true)
            {
                int seen;
                lock (signal)
                {
                    seen = changes;
                }
                string found = UiThread.Run(() =>
                {
                    Form form = Find(title);
                    if (form == null || numbers[form] <= newerThan)
                    {
                        return null;
                    }
                    X11.Settle();
                    Point origin = form.PointToScreen(Point.Empty);
                    return string.Format(CultureInfo.InvariantCulture, "{0} {1} {2} {3} {4} {5}",
                        origin.X, origin.Y, form.ClientSize.Width, form.ClientSize.Height,
                        X11.TopLevel(form), numbers[form]);
                });
                if (found != null)
                {
                    return found;
                }
                lock (signal)
                {
                    TimeSpan left = deadline - DateTime.UtcNow;
                    if (changes == seen && (left <= TimeSpan.Zero || !Monitor.Wait(signal, left)))
                    {
                        throw new TimeoutException("no window titled \"" + title + "\" was shown");
                    }
                }
            }
        }

        public static Form Get(string title)
        {
            Form form = Find(title);
            if (form == null)
            {
                throw new ArgumentException("no visible window titled \"" + title + "\"");
            }
            return form;
        }

        public static Control Get(string title, string control)
        {
            Control[] found = Get(title).Controls.Find(control, true);
            if (found.Length == 0)
            {
                throw new ArgumentException("window \"" + title + "\" has no control named " + control);
            }
            return found[0];
        }

        // The newest visible window of that title.
        private static Form Find(string title)
        {
            for (int i = forms.Count - 1; i >= 0; i--)
            {
                Form form = forms[i];
                if (!form.IsDisposed && form.Visible && form.Text == title)
                {
                    return form;
                }
            }
            return null;
        }

        private static void Changed()
        {
            lock (signal)
            {
                changes++;
                Monitor.PulseAll(signal);
            }
        }
#endif
    }
}
