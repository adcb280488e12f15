// Test builds only (ORVIX_TEST_HOOKS): the installed module carries none of this.
#if ORVIX_TEST_HOOKS
using System;
using System.Runtime.CompilerServices;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// Lets tests and the demo see and work the dialog windows: wait for one by title, find its
    /// controls on screen, read them, and act on them from the window thread as a person would.
    /// Windows exist only with a display; without one every member but the first two throws.
    /// </summary>
    public static class DialogWindows
    {
        // How long WaitForWindow waits before it gives up, so that a window that never opens
        // fails the caller instead of hanging it.
        private const int WaitLimitMilliseconds = 60000;

        public static bool Enabled
        {
            get { return Windowing.DisplayPresent; }
        }

        // Windows created so far, of both dialogs.
        public static int Opened
        {
            get { return Windowing.Opened; }
        }

        // Windows of both dialogs not yet disposed, on screen or not.
        public static int Alive
        {
            get
            {
                Require();
                return WindowHooks.WindowsAlive();
            }
        }

        // "<x> <y> <width> <height> <window> <number>": the window's client area on screen, its
        // top-level X window and its number (windows are numbered as they are made), once it is
        // visible and drawn.
        public static string WaitForWindow(string title)
        {
            return WaitForWindow(title, 0);
        }

        // The same for a window made after window number `newerThan`.
        public static string WaitForWindow(string title, int newerThan)
        {
            Require();
            return WindowHooks.WaitForWindow(title, newerThan, WaitLimitMilliseconds);
        }

        // "<x> <y> <width> <height>" of the named control, on screen; "<list>/<n>" names item n
        // of a list.
        public static string ControlBounds(string title, string control)
        {
            Require();
            return WindowHooks.ControlBounds(title, control);
        }

        // The control's text; for a list, its items, one a line, each "[x] " when checked and
        // "[ ] " when not.
        public static string ControlText(string title, string control)
        {
            Require();
            return WindowHooks.ControlText(title, control);
        }

        // Every shown label, button and check box of the window whose text its bounds cut, one
        // a line; empty when none is.
        public static string ClippedText(string title)
        {
            Require();
            return WindowHooks.ClippedText(title);
        }

        public static bool ControlEnabled(string title, string control)
        {
            Require();
            return WindowHooks.ControlEnabled(title, control);
        }

        public static bool ControlVisible(string title, string control)
        {
            Require();
            return WindowHooks.ControlVisible(title, control);
        }

        // "set" a number field, track bar or list (a value; for a list the checked item
        // numbers, e.g. "0,2"), "click" a button, or "close" the window (control ignored).
        public static void Act(string title, string control, string action, string value)
        {
            Require();
            WindowHooks.Act(title, control, action, value);
        }

        // Returns once the window thread has handled all input and drawn everything.
        public static void Settle()
        {
            Require();
            WindowHooks.Settle();
        }

        // Each place that made, used or freed a toolkit or drawing object off the window thread,
        // a line each naming the thread; empty when none did.
        public static string ThreadViolations
        {
            get { return WindowThread.Violations; }
        }

        // Runs the window thread's check on the caller's thread, as a place that makes a drawing
        // object would.
        public static void CheckWindowThreadHere(string what)
        {
            WindowThread.Require(what);
        }

        private static void Require()
        {
            if (!Windowing.DisplayPresent)
            {
                throw new InvalidOperationException("no display: the dialogs open no windows");
            }
        }
    }
}
#endif
