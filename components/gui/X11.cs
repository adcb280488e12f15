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
        private const string XlibXcb = "libX11-xcb.so.1";
        private const string Xcb = "libxcb.so.1";
        private const string XcbShm = "libxcb-shm.so.0";
        private const long TransientForAtom = 68;  // XA_WM_TRANSIENT_FOR

        // The driver's private members are used only in the toolkit they were read from: Mono
        // 6.8's own Windows Forms. Its file version alone is shared by other Mono releases.
        private const string RuntimeRelease = "6.8.";
        private const string FormsFileVersion = "4.6.57.0";

        [DllImport(Library)]
        internal static extern int XSync(IntPtr display, bool discard);

        [DllImport(Library)]
        private static extern int XPending(IntPtr display);

        [DllImport(Library)]
        private static extern int XSetTransientForHint(IntPtr display, IntPtr window, IntPtr owner);

        [DllImport(Library)]
        private static extern int XDeleteProperty(IntPtr display, IntPtr window, IntPtr property);

        // Requests whose errors come back with their replies, never to Xlib's error handler, which
        // is the whole process's (a host's toolkit may have its own there).
        [DllImport(XlibXcb)]
        private static extern IntPtr XGetXCBConnection(IntPtr display);

        [StructLayout(LayoutKind.Sequential)]
        private struct Cookie
        {
            public uint Sequence;
        }

        [StructLayout(LayoutKind.Sequential)]
        private struct GeometryReply
        {
            public byte ResponseType, Depth;
            public ushort Sequence;
            public uint Length;
            public uint Root;
            public short X, Y;
            public ushort Width, Height, BorderWidth, Pad;
        }

        [StructLayout(LayoutKind.Sequential)]
        private struct TranslateReply
        {
            public byte ResponseType, SameScreen;
            public ushort Sequence;
            public uint Length;
            public uint Child;
            public short X, Y;
        }

        [DllImport(Xcb)]
        private static extern Cookie xcb_get_window_attributes(IntPtr connection, uint window);

        [DllImport(Xcb)]
        private static extern IntPtr xcb_get_window_attributes_reply(IntPtr connection, Cookie cookie, out IntPtr error);

        [DllImport(Xcb)]
        private static extern Cookie xcb_get_geometry(IntPtr connection, uint drawable);

        [DllImport(Xcb)]
        private static extern IntPtr xcb_get_geometry_reply(IntPtr connection, Cookie cookie, out IntPtr error);

        [DllImport(Xcb)]
        private static extern Cookie xcb_translate_coordinates(IntPtr connection, uint from, uint to, short x, short y);

        [DllImport(Xcb)]
        private static extern IntPtr xcb_translate_coordinates_reply(IntPtr connection, Cookie cookie, out IntPtr error);

        [DllImport(Xcb)]
        private static extern uint xcb_generate_id(IntPtr connection);

        [DllImport(Xcb)]
        private static extern IntPtr xcb_request_check(IntPtr connection, Cookie cookie);

        [DllImport(XcbShm)]
        private static extern Cookie xcb_shm_attach_checked(IntPtr connection, uint segment, uint id, byte readOnly);

        // The allocator the process itself uses (libxcb's replies come from it): by name through
        // the program's own lookup, which finds an interposed allocator first, not libc's by path.
        [DllImport("__Internal")]
        private static extern void free(IntPtr memory);

        private static readonly IntPtr display;
        private static readonly object xlibLock;
        private static readonly MethodInfo hwndFromHandle;
        private static readonly PropertyInfo wholeWindow;
        private static readonly string toolkitRefusal;
        // The driver's window records, and what tells a destroyed one and where it may wait.
        private static readonly Hashtable records;
        private static readonly FieldInfo recordDestroyed, recordQueue, recordClient, recordWhole;
        private static readonly FieldInfo queueThread, queuePaint, paintRecords;
        // The keyboard's input contexts, one per window that ever had the focus.
        private static readonly object keyboard;
        private static readonly Hashtable inputContexts;
        private static readonly MethodInfo destroyInputContext;
        // Window thread only.
        private static string releaseRefusal;
        private static IntPtr connection;
        private static string checkRefusal;
        private static bool connectionLooked;

        static X11()
        {
            Assembly forms = typeof(Form).Assembly;
            const BindingFlags Static = BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public;
            const BindingFlags Instance = BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.Public;
            try
            {
                toolkitRefusal = ToolkitVersionRefusal(forms);
                Type driver = null, hwnd = null;
                if (toolkitRefusal == null)
                {
                    driver = TypeIn(forms, "System.Windows.Forms.XplatUIX11", ref toolkitRefusal);
                    hwnd = TypeIn(forms, "System.Windows.Forms.Hwnd", ref toolkitRefusal);
                }
                FieldInfo displayField = null, lockField = null;
                if (toolkitRefusal == null)
                {
                    displayField = Field(driver, "DisplayHandle", Static, typeof(IntPtr), ref toolkitRefusal);
                    lockField = Field(driver, "XlibLock", Static, typeof(object), ref toolkitRefusal);
                    hwndFromHandle = Method(hwnd, "ObjectFromHandle", Static, hwnd, typeof(IntPtr), ref toolkitRefusal);
                    wholeWindow = Property(hwnd, "WholeWindow", Instance, typeof(IntPtr), ref toolkitRefusal);
                }
                if (toolkitRefusal == null)
                {
                    display = (IntPtr)displayField.GetValue(null);
                    xlibLock = lockField.GetValue(null);
                    if (display == IntPtr.Zero || xlibLock == null)
                    {
                        toolkitRefusal = "the toolkit's X driver has no connection open";
                    }
                }
                if (toolkitRefusal != null)
                {
                    display = IntPtr.Zero;
                    xlibLock = null;
                    hwndFromHandle = null;
                    wholeWindow = null;
                    releaseRefusal = toolkitRefusal;
                }
                else
                {
                    Type queue = TypeIn(forms, "System.Windows.Forms.XEventQueue", ref releaseRefusal);
                    Type paint = TypeIn(forms, "System.Windows.Forms.XEventQueue+PaintQueue", ref releaseRefusal);
                    Type keys = TypeIn(forms, "System.Windows.Forms.X11Keyboard", ref releaseRefusal);
                    if (releaseRefusal == null && !typeof(IDisposable).IsAssignableFrom(hwnd))
                    {
                        releaseRefusal = "System.Windows.Forms.Hwnd is not IDisposable";
                    }
                    FieldInfo table = null, keyboardField = null, contexts = null;
                    if (releaseRefusal == null)
                    {
                        table = Field(hwnd, "windows", Static, typeof(Hashtable), ref releaseRefusal);
                        recordDestroyed = Field(hwnd, "zombie", Instance, typeof(bool), ref releaseRefusal);
                        recordQueue = Field(hwnd, "queue", Instance, queue, ref releaseRefusal);
                        recordClient = Field(hwnd, "client_window", Instance, typeof(IntPtr), ref releaseRefusal);
                        recordWhole = Field(hwnd, "whole_window", Instance, typeof(IntPtr), ref releaseRefusal);
                        queueThread = Field(queue, "thread", Instance, typeof(System.Threading.Thread), ref releaseRefusal);
                        queuePaint = Field(queue, "paint", Instance, paint, ref releaseRefusal);
                        paintRecords = Field(paint, "hwnds", Instance, typeof(ArrayList), ref releaseRefusal);
                        keyboardField = Field(driver, "Keyboard", Static, keys, ref releaseRefusal);
                        contexts = Field(keys, "xic_table", Instance, typeof(Hashtable), ref releaseRefusal);
                        destroyInputContext = Method(keys, "DestroyICForWindow", Instance, typeof(void), typeof(IntPtr),
                                                     ref releaseRefusal);
                    }
                    if (releaseRefusal == null)
                    {
                        records = table.GetValue(null) as Hashtable;
                        keyboard = keyboardField.GetValue(null);
                        inputContexts = keyboard == null ? null : contexts.GetValue(keyboard) as Hashtable;
                        if (records == null || inputContexts == null)
                        {
                            releaseRefusal = "the toolkit's X driver has no window or input context table";
                        }
                    }
                    if (releaseRefusal != null)
                    {
                        records = null;
                    }
                }
            }
            catch (Exception e)
            {
                // Reflection that fails in some other way: nothing of the driver is used.
                toolkitRefusal = releaseRefusal = "looking into the toolkit failed: " + e.GetType().Name + ": " + e.Message;
                display = IntPtr.Zero;
                xlibLock = null;
                hwndFromHandle = null;
                wholeWindow = null;
                records = null;
            }
            if (toolkitRefusal != null)
            {
                QuietNotes.Note("X11: no owner hints, shared-memory painting or release of destroyed windows: " +
                                toolkitRefusal);
            }
            else if (releaseRefusal != null)
            {
                QuietNotes.Note("X11: the toolkit keeps the records of destroyed windows: " + releaseRefusal);
            }
        }

        private static string ToolkitVersionRefusal(Assembly forms)
        {
            Type runtime = Type.GetType("Mono.Runtime");
            MethodInfo name = runtime == null ? null :
                runtime.GetMethod("GetDisplayName", BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public,
                                  null, Type.EmptyTypes, null);
            string release = name == null || name.ReturnType != typeof(string) ? null : name.Invoke(null, null) as string;
            if (release == null || !release.StartsWith(RuntimeRelease, StringComparison.Ordinal))
            {
                return "written for Mono " + RuntimeRelease + "x, running on " + (release ?? "another runtime");
            }
            var files = (AssemblyFileVersionAttribute[])forms.GetCustomAttributes(typeof(AssemblyFileVersionAttribute), false);
            string file = files.Length == 1 ? files[0].Version : null;
            if (file != FormsFileVersion)
            {
                return "written for System.Windows.Forms " + FormsFileVersion + ", found " + (file ?? "no file version");
            }
            return null;
        }

        private static Type TypeIn(Assembly forms, string name, ref string refusal)
        {
            Type type = refusal == null ? forms.GetType(name) : null;
            if (refusal == null && type == null)
            {
                refusal = "no type " + name;
            }
            return type;
        }

        // The field only when it is there with exactly that type.
        private static FieldInfo Field(Type owner, string name, BindingFlags flags, Type type, ref string refusal)
        {
            if (refusal != null)
            {
                return null;
            }
            FieldInfo field = owner.GetField(name, flags);
            if (field == null || field.FieldType != type)
            {
                refusal = owner.Name + "." + name + (field == null ? " is missing" : " is a " + field.FieldType.Name);
                return null;
            }
            return field;
        }

        // A method of one parameter, only with exactly these types.
        private static MethodInfo Method(Type owner, string name, BindingFlags flags, Type result, Type parameter,
                                         ref string refusal)
        {
            if (refusal != null)
            {
                return null;
            }
            MethodInfo method = owner.GetMethod(name, flags, null, new[] { parameter }, null);
            if (method == null || method.ReturnType != result || method.GetParameters()[0].ParameterType != parameter)
            {
                refusal = owner.Name + "." + name + "(" + parameter.Name + ") is " +
                    (method == null ? "missing" : "of another type");
                return null;
            }
            return method;
        }

        private static PropertyInfo Property(Type owner, string name, BindingFlags flags, Type type, ref string refusal)
        {
            if (refusal != null)
            {
                return null;
            }
            PropertyInfo property = owner.GetProperty(name, flags);
            if (property == null || property.PropertyType != type || !property.CanRead ||
                property.GetIndexParameters().Length != 0)
            {
                refusal = owner.Name + "." + name + (property == null ? " is missing" : " is of another type");
                return null;
            }
            return property;
        }

        public static bool Available
        {
            get { return display != IntPtr.Zero && xlibLock != null; }
        }

        // Why the driver's members are not used; null when they are.
        internal static string ToolkitRefusal
        {
            get { return toolkitRefusal; }
        }

        // Why destroyed windows' records are left alone; null when they are released.
        internal static string ReleaseRefusal
        {
            get { return releaseRefusal; }
        }

        // Why windows cannot be asked about; null when they can.
        internal static string CheckRefusal
        {
            get
            {
                Connection();
                return checkRefusal;
            }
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
                if (!hasOwner || owner == 0 || !WindowExists(ownerWindow))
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
            lock (xlibLock)
            {
                IntPtr c = Connection();
                if (c == IntPtr.Zero)
                {
                    return false;
                }
                uint id = unchecked((uint)window);
                IntPtr error;
                GeometryReply geometry;
                if (!Reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), out error), error, out geometry))
                {
                    return false;
                }
                TranslateReply origin;
                Cookie translate = xcb_translate_coordinates(c, id, geometry.Root, 0, 0);
                if (!Reply(xcb_translate_coordinates_reply(c, translate, out error), error, out origin) ||
                    origin.SameScreen == 0)
                {
                    return false;
                }
                bounds = new System.Drawing.Rectangle(origin.X, origin.Y, geometry.Width, geometry.Height);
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

#if ORVIX_TEST_HOOKS
        internal static bool BreakNextRelease;
#endif

        // Mono's driver marks the windows it destroys and forgets them only on their DestroyNotify,
        // which it then drops because they are marked; a paint still queued for one keeps it in
        // the thread's paint queue as well. So every window tree destroyed would stay in memory
        // for good (a control window's is some 60 kB). This forgets what the window thread's
        // destroyed windows left, as the driver would on that event; once forgotten, the
        // driver skips whatever still arrives for them. Window thread only, after a dispose;
        // never throws, as it runs inside Dispose.
        public static void ReleaseDestroyed()
        {
            if (records == null || releaseRefusal != null)
            {
                return;
            }
            try
            {
#if ORVIX_TEST_HOOKS
                if (BreakNextRelease)
                {
                    BreakNextRelease = false;
                    throw new InvalidCastException("a record of another shape");
                }
#endif
                Release();
            }
            catch (Exception e)
            {
                releaseRefusal = "releasing failed: " + e.GetType().Name + ": " + e.Message;
                QuietNotes.Note("X11: the toolkit keeps the records of destroyed windows: " + releaseRefusal);
            }
        }

        private static void Release()
        {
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
            if (!Available || window == IntPtr.Zero)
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

        // Whether the window exists, asked so that a stale or made-up handle from the host
        // neither prints nor throws in the driver's error handler. False when it cannot be asked.
        internal static bool WindowExists(IntPtr window)
        {
            if (!Available)
            {
                return false;
            }
            lock (xlibLock)
            {
                IntPtr c = Connection();
                if (c == IntPtr.Zero)
                {
                    return false;
                }
                IntPtr error;
                IntPtr reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, unchecked((uint)window.ToInt64())),
                                                               out error);
                free(reply);
                free(error);
                return reply != IntPtr.Zero && error == IntPtr.Zero;
            }
        }

        // Has the server attach the System V segment, read-only; its segment id, or 0 when the
        // server refuses it (another host, another IPC namespace) or cannot be asked. Under the lock.
        internal static uint AttachSharedSegment(int id)
        {
            IntPtr c = Connection();
            if (c == IntPtr.Zero)
            {
                return 0;
            }
            try
            {
                uint segment = xcb_generate_id(c);
                IntPtr error = xcb_request_check(c, xcb_shm_attach_checked(c, segment, unchecked((uint)id), 1));
                free(error);
                return error == IntPtr.Zero ? segment : 0;
            }
            catch (DllNotFoundException e)
            {
                QuietNotes.Note("X11: no shared-memory painting: " + e.Message);
                return 0;
            }
            catch (EntryPointNotFoundException e)
            {
                QuietNotes.Note("X11: no shared-memory painting: " + e.Message);
                return 0;
            }
        }

        // A reply's fields, the reply and its error freed; false when the request failed.
        private static bool Reply<T>(IntPtr reply, IntPtr error, out T fields) where T : struct
        {
            fields = default(T);
            free(error);
            if (reply == IntPtr.Zero || error != IntPtr.Zero)
            {
                free(reply);
                return false;
            }
            fields = (T)Marshal.PtrToStructure(reply, typeof(T));
            free(reply);
            return true;
        }

        // The XCB side of the driver's connection; zero (said once) where libX11-xcb is missing.
        private static IntPtr Connection()
        {
            if (connectionLooked || !Available)
            {
                return connection;
            }
            connectionLooked = true;
            try
            {
                connection = XGetXCBConnection(display);
                if (connection == IntPtr.Zero)
                {
                    checkRefusal = "the connection has no XCB side";
                }
            }
            catch (DllNotFoundException e)
            {
                checkRefusal = e.Message;
            }
            catch (EntryPointNotFoundException e)
            {
                checkRefusal = e.Message;
            }
            if (checkRefusal != null)
            {
                connection = IntPtr.Zero;
                QuietNotes.Note("X11: windows of the host cannot be asked about, so no owner hints or shared-memory " +
                                "painting: " + checkRefusal);
            }
            return connection;
        }
    }
}
