using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Windows.Forms;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// What Windows Forms does not offer on X: ownership by a foreign window, waiting until the
    /// server has drawn everything asked of it, and letting go of destroyed windows. Works on the
    /// connection Windows Forms opened, under its lock, and only from the window thread.
    /// </summary>
    internal static class X11
    {
        private const string Library = "libX11.so.6";
        private const long TransientForAtom = 68;  // XA_WM_TRANSIENT_FOR

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        private delegate int ErrorHandler(IntPtr display, IntPtr errorEvent);

        [DllImport(Library)]
        internal static extern int XSync(IntPtr display, bool discard);

        [DllImport(Library)]
        private static extern int XPending(IntPtr display);

        [DllImport(Library)]
        private static extern int XSetTransientForHint(IntPtr display, IntPtr window, IntPtr owner);

        [DllImport(Library)]
        private static extern int XDeleteProperty(IntPtr display, IntPtr window, IntPtr property);

        [DllImport(Library)]
        internal static extern int XGetWindowAttributes(IntPtr display, IntPtr window, byte[] attributes);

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
        // The driver's window records, and what tells a destroyed one and where it may wait.
        private static readonly Hashtable records;
        private static readonly FieldInfo recordDestroyed, recordQueue, recordClient, recordWhole;
        private static readonly FieldInfo queueThread, queuePaint, paintRecords;
        // The keyboard's input contexts, one per window that ever had the focus.
        private static readonly object keyboard;
        private static readonly Hashtable inputContexts;
        private static readonly MethodInfo destroyInputContext;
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
            const BindingFlags Instance = BindingFlags.Instance | BindingFlags.NonPublic;
            FieldInfo keyboardField = driver.GetField("Keyboard", Static);
            keyboard = keyboardField == null ? null : keyboardField.GetValue(null);
            if (keyboard != null)
            {
                FieldInfo contexts = keyboard.GetType().GetField("xic_table", Instance);
                destroyInputContext = keyboard.GetType().GetMethod("DestroyICForWindow", Instance | BindingFlags.Public,
                                                                   null, new[] { typeof(IntPtr) }, null);
                inputContexts = contexts == null ? null : contexts.GetValue(keyboard) as Hashtable;
            }
            FieldInfo table = hwnd.GetField("windows", Static);
            Type queue = forms.GetType("System.Windows.Forms.XEventQueue");
            Type paint = forms.GetType("System.Windows.Forms.XEventQueue+PaintQueue");
            if (table == null || queue == null || paint == null)
            {
                return;
            }
            recordDestroyed = hwnd.GetField("zombie", Instance);
            recordQueue = hwnd.GetField("queue", Instance);
            recordClient = hwnd.GetField("client_window", Instance);
            recordWhole = hwnd.GetField("whole_window", Instance);
            queueThread = queue.GetField("thread", Instance);
            queuePaint = queue.GetField("paint", Instance);
            paintRecords = paint.GetField("hwnds", Instance);
            if (recordDestroyed != null && recordQueue != null && recordClient != null && recordWhole != null &&
                queueThread != null && queuePaint != null && paintRecords != null)
            {
                records = table.GetValue(null) as Hashtable;
            }
        }

        public static bool Available
        {
            get { return display != IntPtr.Zero && xlibLock != null; }
        }

        // The connection Windows Forms opened, and the lock every use of it is made under.
        internal static IntPtr Display
        {
            get { return display; }
        }

        internal static object Lock
        {
            get { return xlibLock; }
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
                int x = 0, y = 0;
                bool translated = false;
                bool clean = WithoutErrors(() =>
                {
                    IntPtr child;
                    translated = XGetWindowAttributes(display, handle, attributes) != 0 &&
                        XTranslateCoordinates(display, handle, XDefaultRootWindow(display), 0, 0, out x, out y, out child);
                });
                if (!translated || !clean)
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

        // Mono's driver marks the windows it destroys and forgets them only on their DestroyNotify,
        // which it then drops because they are marked; a paint still queued for one keeps it in
        // the thread's paint queue as well. So every window tree destroyed would stay in memory
        // for good (a control window's is some 60 kB). This forgets what the window thread's
        // destroyed windows left, as the driver would on that event; once forgotten, the
        // driver skips whatever still arrives for them. Window thread only, after a dispose.
        public static void ReleaseDestroyed()
        {
            if (records == null)
            {
                return;
            }
            // Each record is listed under both of its X windows.
            var destroyed = new HashSet<object>();
            lock (records)
            {
                foreach (object record in records.Values)
                {
                    if ((bool)recordDestroyed.GetValue(record) && Mine(record))
                    {
                        destroyed.Add(record);
                    }
                }
            }
            object queue = null;
            foreach (object record in destroyed)
            {
                queue = recordQueue.GetValue(record);
                ReleaseInputContext((IntPtr)recordWhole.GetValue(record));
                ReleaseInputContext((IntPtr)recordClient.GetValue(record));
                ((IDisposable)record).Dispose();
            }
            if (queue == null)
            {
                return;
            }
            var paints = (ArrayList)paintRecords.GetValue(queuePaint.GetValue(queue));
            lock (paints)
            {
                for (int i = paints.Count - 1; i >= 0; i--)
                {
                    object record = paints[i];
                    if ((IntPtr)recordClient.GetValue(record) == IntPtr.Zero &&
                        (IntPtr)recordWhole.GetValue(record) == IntPtr.Zero)
                    {
                        paints.RemoveAt(i);
                    }
                }
            }
        }

        // The driver frees a window's input context only when the whole top level is destroyed,
        // and then only the top level's own: every control that had the focus kept its context
        // (and the table its entry) for good.
        private static void ReleaseInputContext(IntPtr window)
        {
            if (!Available || inputContexts == null || destroyInputContext == null || window == IntPtr.Zero)
            {
                return;
            }
            lock (xlibLock)
            {
                if (!inputContexts.ContainsKey(window.ToInt64()))
                {
                    return;
                }
                destroyInputContext.Invoke(keyboard, new object[] { window });
                // Listed without a context when there is no input method.
                inputContexts.Remove(window.ToInt64());
            }
        }

        // Made on this thread: windows of another thread may be between being marked and being
        // destroyed.
        private static bool Mine(object record)
        {
            object queue = recordQueue.GetValue(record);
            return queue != null &&
                ReferenceEquals(queueThread.GetValue(queue), System.Threading.Thread.CurrentThread);
        }

        // Asks about the window with errors caught here, so that a stale or made-up handle
        // from the host neither prints nor throws in the driver's own handler.
        private static bool Exists(IntPtr window)
        {
            int status = 0;
            bool clean = WithoutErrors(() => status = XGetWindowAttributes(display, window, new byte[512]));
            return status != 0 && clean;
        }

        // Runs Xlib calls with the server's errors noted here instead of in the driver's handler,
        // which would print them; true when none failed. Under the lock.
        internal static bool WithoutErrors(Action calls)
        {
            XSync(display, false);
            lastCallFailed = false;
            IntPtr previous = XSetErrorHandler(noteError);
            try
            {
                calls();
                XSync(display, false);
            }
            finally
            {
                XRestoreErrorHandler(previous);
            }
            return !lastCallFailed;
        }
    }
}
