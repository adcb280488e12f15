using System;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Windows.Forms;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// What Windows Forms does not offer on X: ownership by a foreign window, and waiting until
    /// the server has drawn everything asked of it. Works on the connection Windows Forms
    /// opened, under its lock, and only from the window thread.
    /// </summary>
    internal static class X11
    {
        private const string Library = "libX11.so.6";
        private const long TransientForAtom = 68;  // XA_WM_TRANSIENT_FOR

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        private delegate int ErrorHandler(IntPtr display, IntPtr errorEvent);

        [DllImport(Library)]
        private static extern int XSync(IntPtr display, bool discard);

        [DllImport(Library)]
        private static extern int XPending(IntPtr display);

        [DllImport(Library)]
        private static extern int XSetTransientForHint(IntPtr display, IntPtr window, IntPtr owner);

        [DllImport(Library)]
        private static extern int XDeleteProperty(IntPtr display, IntPtr window, IntPtr property);

        [DllImport(Library)]
        private static extern int XGetWindowAttributes(IntPtr display, IntPtr window, byte[] attributes);

        [DllImport(Library)]
        private static extern IntPtr XDefaultRootWindow(IntPtr display);

        [DllImport(Library)]
        private static extern bool XTranslateCoordinates(IntPtr display, IntPtr from, IntPtr to, int x, int y,
                                                         out int toX, out int toY, out IntPtr child);

        [DllImport(Library)]
        private static extern IntPtr XSetErrorHandler(ErrorHandler handler);

        [DllImport(Library, EntryPoint = "XSetErrorHandler")]
        private static extern IntPtr XRestoreErrorHandler(IntPtr handler);

        private static readonly IntPtr display;
        private static readonly object xlibLock;
        private static readonly MethodInfo hwndFromHandle;
        private static readonly PropertyInfo wholeWindow;
        // Kept in a field: the server may call it for as long as it is installed.
        private static readonly ErrorHandler noteError = (d, e) => { lastCallFailed = true; return 0; };
        private static bool lastCallFailed;

        static X11()
        {
            Assembly forms = typeof(Form).Assembly;
            Type driver = forms.GetType("System.Windows.Forms.XplatUIX11");
            Type hwnd = forms.GetType("System.Windows.Forms.Hwnd");
            if (driver == null || hwnd == null)
            {
                return;
            }
            const BindingFlags Static = BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public;
            FieldInfo displayField = driver.GetField("DisplayHandle", Static);
            FieldInfo lockField = driver.GetField("XlibLock", Static);
            hwndFromHandle = hwnd.GetMethod("ObjectFromHandle", Static, null, new[] { typeof(IntPtr) }, null);
            wholeWindow = hwnd.GetProperty("WholeWindow",
                BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.Public);
            if (displayField != null && lockField != null)
            {
                display = (IntPtr)displayField.GetValue(null);
                xlibLock = lockField.GetValue(null);
            }
        }

        public static bool Available
        {
            get { return display != IntPtr.Zero && xlibLock != null; }
        }

        // The X window that is the form's top level, the one window managers see.
        public static long TopLevel(Form form)
        {
            IntPtr handle = form.Handle;
            if (hwndFromHandle != null && wholeWindow != null)
            {
                object hwnd = hwndFromHandle.Invoke(null, new object[] { handle });
                if (hwnd != null)
                {
                    return ((IntPtr)wholeWindow.GetValue(hwnd, null)).ToInt64();
                }
            }
            return handle.ToInt64();
        }

        // Makes the form transient for the given window when such a window exists; with no owner
        // the hint is removed. Returns whether the hint now names the owner.
        public static bool SetOwner(Form form, bool hasOwner, int owner)
        {
            if (!Available)
            {
                return false;
            }
            var window = new IntPtr(TopLevel(form));
            var ownerWindow = new IntPtr(unchecked((long)(uint)owner));
            lock (xlibLock)
            {
                if (!hasOwner || owner == 0 || !Exists(ownerWindow))
                {
                    XDeleteProperty(display, window, new IntPtr(TransientForAtom));
                    XSync(display, false);
                    return false;
                }
                XSetTransientForHint(display, window, ownerWindow);
                XSync(display, false);
                return true;
            }
        }

        // Where a window (the host's parent, say) is on the screen; false when there is no such
        // window.
        public static bool Bounds(int window, out System.Drawing.Rectangle bounds)
        {
            bounds = System.Drawing.Rectangle.Empty;
            if (!Available || window == 0)
            {
                return false;
            }
            var handle = new IntPtr(unchecked((long)(uint)window));
            lock (xlibLock)
            {
                var attributes = new byte[512];
                XSync(display, false);
                lastCallFailed = false;
                IntPtr previous = XSetErrorHandler(noteError);
                int status = XGetWindowAttributes(display, handle, attributes);
                int x = 0, y = 0;
                IntPtr child;
                bool translated = status != 0
                    && XTranslateCoordinates(display, handle, XDefaultRootWindow(display), 0, 0, out x, out y, out child);
                XSync(display, false);
                XRestoreErrorHandler(previous);
                if (!translated || lastCallFailed)
                {
                    return false;
                }
                // XWindowAttributes begins with x, y, width and height, each a C int.
                bounds = new System.Drawing.Rectangle(x, y, BitConverter.ToInt32(attributes, 8),
                                                      BitConverter.ToInt32(attributes, 12));
                return true;
            }
        }

        // Handles everything the server has sent, paints included, until it has nothing more
        // to say: afterwards every earlier input event has been acted on and every window drawn.
        public static void Settle()
        {
            for (int round = 0; round < 100; round++)
            {
                if (Available)
                {
                    lock (xlibLock)
                    {
                        XSync(display, false);
                    }
                }
                Application.DoEvents();
                if (!Available)
                {
                    return;
                }
                lock (xlibLock)
                {
                    XSync(display, false);
                    if (XPending(display) == 0)
                    {
                        return;
                    }
                }
            }
        }

        // Asks about the window with errors caught here, so that a stale or made-up handle
        // from the host neither prints nor throws in the driver's own handler.
        private static bool Exists(IntPtr window)
        {
            XSync(display, false);
            lastCallFailed = false;
            IntPtr previous = XSetErrorHandler(noteError);
            int status = XGetWindowAttributes(display, window, new byte[512]);
            XSync(display, false);
            XRestoreErrorHandler(previous);
            return status != 0 && !lastCallFailed;
        }
    }
}
