using System;
using System.Globalization;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// Stand-in for the camera control dialog. It keeps state; with a display it also opens a
    /// window on the connected camera when shown, and without one it stays window-less. Test
    /// builds also journal each call and can make it fail (DialogHooks.cs).
    /// </summary>
    public partial class CameraControlDialog : IDisposable
    {
        private const string Prefix = "CameraControlDialog.";

        private static readonly DialogCounters counters = new DialogCounters(Prefix);

        private readonly object sync = new object();
        private readonly int id;
        // Written under `sync`; IsVisible reads both without it, as often as a host asks.
        private volatile bool visible;
        private bool modal;
        private bool hasParent;
        private int parent;
        private string title;
        private string connectedClass;
        private long connectedAddress;
        private ManagedCameraBase camera;
        private int modalShows;
        private bool placed;
        private int placeX, placeY, placeWidth, placeHeight;
        private ControlNotices notices;
        // Made on the first showing with a display.
        private volatile IControlWindow window;

        public CameraControlDialog()
        {
            id = counters.Construct(this);
            Track();
            Journal(Entry(".ctor", ""));
        }

        ~CameraControlDialog()
        {
            counters.NoteFinalized();
            IControlWindow w = window;
            if (w != null)
            {
                w.Release(false);
            }
        }

        // The host's dialog object is gone: a hidden window goes now, on the window thread, and
        // a shown one stays until the person closes it, no longer touching the camera. A host
        // that never calls this leaves it to the finalizer.
        public void Dispose()
        {
            IControlWindow w;
            lock (sync)
            {
                w = window;
                window = null;
                camera = null;
            }
            if (w != null)
            {
                w.Release(true);
            }
        }

        public static int Created
        {
            get { return counters.Created; }
        }

        public static int Finalized
        {
            get { return counters.Finalized; }
        }

        public int Id
        {
            get { return id; }
        }

        public bool Visible
        {
            get { return VisibleNow(); }
        }

        public bool Modal
        {
            get { lock (sync) { return modal; } }
        }

        public bool HasParent
        {
            get { lock (sync) { return hasParent; } }
        }

        public int Parent
        {
            get { lock (sync) { return parent; } }
        }

        public string Title
        {
            get { lock (sync) { return title; } }
        }

        public string ConnectedClass
        {
            get { lock (sync) { return connectedClass; } }
        }

        public long ConnectedAddress
        {
            get { lock (sync) { return connectedAddress; } }
        }

        public int ModalShows
        {
            get { lock (sync) { return modalShows; } }
        }

        public void Connect(ManagedCameraBase camera)
        {
            Fault(Prefix + "Connect");
            string cls = null;
            long address = 0;
            if (camera != null)
            {
                cls = camera.GetType().FullName;
                address = camera.Camera.ToInt64();
            }
            Journal(Entry("Connect", camera == null ? "null" : cls + " " + Hex(address)));
            IControlWindow w;
            lock (sync)
            {
                connectedClass = cls;
                connectedAddress = address;
                this.camera = camera;
                w = window;
            }
            if (w != null)
            {
                w.SetCamera(camera);
            }
        }

        public void Disconnect()
        {
            Fault(Prefix + "Disconnect");
            Journal(Entry("Disconnect", ""));
            IControlWindow w;
            lock (sync)
            {
                connectedClass = null;
                connectedAddress = 0;
                camera = null;
                w = window;
            }
            if (w != null)
            {
                w.SetCamera(null);
            }
        }

        public void Show()
        {
            Fault(Prefix + "Show");
            Journal(Entry("Show", ""));
            Windowing.RequireDisplay();
            lock (sync)
            {
                visible = true;
                modal = false;
                hasParent = false;
                parent = 0;
            }
            if (Windowing.DisplayPresent)
            {
                Window().Show(false, 0);
            }
        }

        public void Show(int parent)
        {
            Fault(Prefix + "Show");
            Journal(Entry("Show", IntArg(parent)));
            Windowing.RequireDisplay();
            lock (sync)
            {
                visible = true;
                modal = false;
                hasParent = true;
                this.parent = parent;
            }
            if (Windowing.DisplayPresent)
            {
                Window().Show(true, parent);
            }
        }

        public void ShowModal()
        {
            Fault(Prefix + "ShowModal");
            Journal(Entry("ShowModal", ""));
            Windowing.RequireDisplay();
            if (Windowing.DisplayPresent)
            {
                Window().ShowModal(false, 0);
            }
            EndModal(false, 0);
        }

        public void ShowModal(int parent)
        {
            Fault(Prefix + "ShowModal");
            Journal(Entry("ShowModal", IntArg(parent)));
            Windowing.RequireDisplay();
            if (Windowing.DisplayPresent)
            {
                Window().ShowModal(true, parent);
            }
            EndModal(true, parent);
        }

        public void Hide()
        {
            Fault(Prefix + "Hide");
            Journal(Entry("Hide", ""));
            IControlWindow w;
            lock (sync)
            {
                visible = false;
                w = window;
            }
            if (w != null)
            {
                w.Hide();
            }
        }

        public bool IsVisible()
        {
            Fault(Prefix + "IsVisible");
            Journal(Entry("IsVisible", ""));
            return VisibleNow();
        }

        public void SetTitle(string title)
        {
            Fault(Prefix + "SetTitle");
            JournalTitle(Entry("SetTitle", LengthArg(title)), title);
            IControlWindow w;
            lock (sync)
            {
                this.title = title;
                w = window;
            }
            if (w != null)
            {
                w.SetTitle(title);
            }
        }

        // The window's position and content size; the host checked the values.
        public void SetPlacement(int x, int y, int width, int height)
        {
            Fault(Prefix + "SetPlacement");
            Journal(Entry("SetPlacement", IntArg(x) + ", " + IntArg(y) + ", " + IntArg(width) + ", " + IntArg(height)));
            IControlWindow w;
            lock (sync)
            {
                placed = true;
                placeX = x;
                placeY = y;
                placeWidth = width;
                placeHeight = height;
                w = window;
            }
            if (w != null)
            {
                w.SetPlacement(x, y, width, height);
            }
        }

        // The native function to tell of closings and changes, and the key it wants back; Zero
        // for none.
        public void SetNotifier(IntPtr function, long key)
        {
            Fault(Prefix + "SetNotifier");
            Journal(Entry("SetNotifier", key.ToString(CultureInfo.InvariantCulture)));
            ControlNotices made = function == IntPtr.Zero ? null : new ControlNotices(function, key);
            IControlWindow w;
            lock (sync)
            {
                notices = made;
                w = window;
            }
            if (w != null)
            {
                w.SetNotices(made);
            }
        }

        // A new window gets the placement and notices set before it, outside the lock: both
        // wait for the window thread.
        private IControlWindow Window()
        {
            IControlWindow made;
            bool place;
            int x, y, width, height;
            ControlNotices told;
            lock (sync)
            {
                if (window != null)
                {
                    return window;
                }
                made = window = Windowing.NewControlWindow(title, camera);
                place = placed;
                x = placeX;
                y = placeY;
                width = placeWidth;
                height = placeHeight;
                told = notices;
            }
            if (place)
            {
                made.SetPlacement(x, y, width, height);
            }
            made.SetNotices(told);
            return made;
        }

        private bool VisibleNow()
        {
            IControlWindow w = window;
            return w == null ? visible : w.Visible;
        }

        // Without a display the modal session closes at once; with one it has closed when the
        // window did. Either way it is not left visible.
        private void EndModal(bool withParent, int parentHandle)
        {
            lock (sync)
            {
                modalShows++;
                modal = true;
                hasParent = withParent;
                parent = withParent ? parentHandle : 0;
                visible = false;
            }
        }

        // Test builds only: an armed fault throws, and the journal records the call. Without
        // them these calls and their arguments compile away.
        partial void Fault(string member);
        partial void Journal(string entry);
        partial void JournalTitle(string entry, string title);
        // Makes the object findable by id.
        partial void Track();

        private string Entry(string member, string args)
        {
            return "#" + id.ToString(CultureInfo.InvariantCulture) + " " + member + "(" + args + ")";
        }

        internal static string IntArg(int value)
        {
            return "int " + value.ToString(CultureInfo.InvariantCulture);
        }

        internal static string LengthArg(string text)
        {
            return "len=" + (text == null ? "null" : text.Length.ToString(CultureInfo.InvariantCulture));
        }

        // Addresses print as unsigned so that high-half pointers never show a sign.
        internal static string Hex(long address)
        {
            return "0x" + unchecked((ulong)address).ToString("x", CultureInfo.InvariantCulture);
        }
    }
}
