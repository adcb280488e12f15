using System;
using System.Collections.Generic;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// What the component turned off because this machine is not the one it was written for (a
    /// toolkit of another version, a library that is missing), each said once. Kept in memory
    /// only: the host's standard error is the host's.
    /// </summary>
    internal static class QuietNotes
    {
        private static readonly object sync = new object();
        private static readonly List<string> lines = new List<string>();

        public static void Note(string line)
        {
            lock (sync)
            {
                if (!lines.Contains(line))
                {
                    lines.Add(line);
                }
            }
        }

        // One line a note, oldest first; empty when nothing was turned off.
        public static string Text
        {
            get
            {
                lock (sync)
                {
                    return string.Join("\n", lines.ToArray());
                }
            }
        }
    }

#if ORVIX_TEST_HOOKS
    /// <summary>What the window code found of the toolkit and of the X libraries, for the tests.</summary>
    public static class X11Probe
    {
        // Why the toolkit's private members are not used; empty when they are.
        public static string ToolkitRefusal
        {
            get { return UiThread.Run(() => X11.ToolkitRefusal ?? ""); }
        }

        // Why the records of destroyed windows are left to the toolkit; empty when they are not.
        public static string ReleaseRefusal
        {
            get { return UiThread.Run(() => X11.ReleaseRefusal ?? ""); }
        }

        // Why windows cannot be asked about with their errors kept apart; empty when they can.
        public static string CheckRefusal
        {
            get { return UiThread.Run(() => X11.CheckRefusal ?? ""); }
        }

        // Why the shared-memory painter is never made; empty when it may be.
        public static string PainterRefusal
        {
            get { return ScreenPainter.LayoutRefusal ?? ""; }
        }

        // "<type> <size>" and "<type>.<field> <offset>" lines of the Xlib structures the painter
        // declares.
        public static string PainterLayouts
        {
            get { return ScreenPainter.Layouts(); }
        }

        public static string Notes
        {
            get { return QuietNotes.Text; }
        }

        // Makes the next release of destroyed windows' records fail inside, as a driver of another
        // shape would.
        public static void BreakNextRelease()
        {
            UiThread.Run(() => X11.BreakNextRelease = true);
        }

        // Whether the window exists, asked as a host's parent handle is.
        public static bool WindowExists(long window)
        {
            return UiThread.Run(() => X11.WindowExists(new IntPtr(window)));
        }

        // "<x> <y> <width> <height>" of the window on screen, as a host's parent is placed by;
        // empty when there is no such window.
        public static string Bounds(long window)
        {
            return UiThread.Run(() =>
            {
                System.Drawing.Rectangle r;
                return X11.Bounds(unchecked((int)window), out r) ? r.X + " " + r.Y + " " + r.Width + " " + r.Height : "";
            });
        }
    }
#endif
}
