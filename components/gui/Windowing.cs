using System;
using System.Runtime.CompilerServices;
using System.Threading;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// Whether the dialogs open real windows, and the one way in to the code that does. Nothing
    /// here names a Windows Forms type, so a process without a display never loads that module:
    /// the window classes are reached only through the non-inlined factory methods below.
    /// </summary>
    internal static class Windowing
    {
        private static int opened;

        // Read at each decision. ORVIX_TEST_HEADLESS=1 (for the tests only) makes the dialogs
        // window-less stand-ins whatever the display.
        public static bool DisplayPresent
        {
            get
            {
                return !Headless
                    && !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("DISPLAY"));
            }
        }

        // Test-only: the dialogs keep their state (and in test builds their journal) without any
        // window, and the picker cancels unless a script answers.
        public static bool Headless
        {
            get { return Environment.GetEnvironmentVariable("ORVIX_TEST_HEADLESS") == "1"; }
        }

        // The host's opt-in to the console picker when there is no display.
        public static bool ConsolePicker
        {
            get { return Environment.GetEnvironmentVariable("ORVIX_CONSOLE_PICKER") == "1"; }
        }

        // Showing needs a display (or the tests' window-less mode): without one nothing could be
        // seen, and the host must hear so rather than be told the dialog is visible.
        public static void RequireDisplay()
        {
            if (!Headless && string.IsNullOrEmpty(Environment.GetEnvironmentVariable("DISPLAY")))
            {
                throw new InvalidOperationException(
                    "OrvixGUI: there is no display to show the dialog on (DISPLAY is not set)");
            }
        }

        public static int Opened
        {
            get { return Volatile.Read(ref opened); }
        }

        public static void NoteOpened()
        {
            Interlocked.Increment(ref opened);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        public static IControlWindow NewControlWindow(string title, ManagedCameraBase camera)
        {
            return new ControlWindow(title, camera);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        public static bool RunSelection(string title, DiscoveredCamera[] handed, out ManagedZetGuid[] ids)
        {
            return SelectionWindow.Run(title, handed, out ids);
        }
    }

    /// <summary>A control dialog's window as its component object drives it.</summary>
    internal interface IControlWindow
    {
        void SetTitle(string title);
        void SetCamera(ManagedCameraBase camera);
        void Show(bool hasParent, int parent);
        // Returns when the person closes the window.
        void ShowModal(bool hasParent, int parent);
        void Hide();
        bool Visible { get; }
        // The component object is gone: a hidden window goes away, a visible one stays until it
        // is closed but no longer touches the camera. `wait` waits for the window thread (never
        // from a finalizer).
        void Release(bool wait);
        // Where the host wants the window, for every later showing and a shown window at once.
        void SetPlacement(int x, int y, int width, int height);
        // Whom to tell when the person closes the window or a change made in it took; null for
        // no one.
        void SetNotices(ControlNotices notices);
    }
}
