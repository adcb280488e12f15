using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using System.Threading;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// Stand-in for the camera control dialog. It keeps state and journals each call; with a
    /// display it also opens a window on the connected camera when shown, and without one it
    /// stays window-less.
    /// </summary>
    public class CameraControlDialog
    {
        private const string Prefix = "CameraControlDialog.";

        // Weak so that lookups by id never extend an instance's lifetime.
        private static readonly object liveSync = new object();
        private static readonly List<WeakReference> live = new List<WeakReference>();

        private static readonly DialogCounters counters = new DialogCounters(Prefix);

        private readonly object sync = new object();
        private readonly int id;
        private bool visible;
        private bool modal;
        private bool hasParent;
        private int parent;
        private string title;
        private string connectedClass;
        private long connectedAddress;
        private ManagedCameraBase camera;
        private int modalShows;
        // Made on the first showing with a display.
        private IControlWindow window;

        public CameraControlDialog()
        {
            id = counters.Construct(this);
            Register(this);
            ComponentJournal.Record(Entry(".ctor", ""));
        }

        ~CameraControlDialog()
        {
            counters.NoteFinalized();
            IControlWindow w = window;
            if (w != null)
            {
                w.Release();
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
            ComponentFaults.Check(Prefix + "Connect");
            string cls = null;
            long address = 0;
            string arg;
            if (camera == null)
            {
                arg = "null";
            }
            else
            {
                cls = camera.GetType().FullName;
                address = camera.Camera.ToInt64();
                arg = cls + " " + Hex(address);
            }
            ComponentJournal.Record(Entry("Connect", arg));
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
            ComponentFaults.Check(Prefix + "Disconnect");
            ComponentJournal.Record(Entry("Disconnect", ""));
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
            ComponentFaults.Check(Prefix + "Show");
            ComponentJournal.Record(Entry("Show", ""));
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
            ComponentFaults.Check(Prefix + "Show");
            ComponentJournal.Record(Entry("Show", IntArg(parent)));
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
            ComponentFaults.Check(Prefix + "ShowModal");
            ComponentJournal.Record(Entry("ShowModal", ""));
            Windowing.RequireDisplay();
            if (Windowing.DisplayPresent)
            {
                Window().ShowModal(false, 0);
            }
            EndModal(false, 0);
        }

        public void ShowModal(int parent)
        {
            ComponentFaults.Check(Prefix + "ShowModal");
            ComponentJournal.Record(Entry("ShowModal", IntArg(parent)));
            Windowing.RequireDisplay();
            if (Windowing.DisplayPresent)
            {
                Window().ShowModal(true, parent);
            }
            EndModal(true, parent);
        }

        public void Hide()
        {
            ComponentFaults.Check(Prefix + "Hide");
            ComponentJournal.Record(Entry("Hide", ""));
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
            ComponentFaults.Check(Prefix + "IsVisible");
            ComponentJournal.Record(Entry("IsVisible", ""));
            return VisibleNow();
        }

        public void SetTitle(string title)
        {
            ComponentFaults.Check(Prefix + "SetTitle");
            ComponentJournal.RecordTitle(Entry("SetTitle", LengthArg(title)), title);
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

        public string Describe()
        {
            bool shown = VisibleNow();
            lock (sync)
            {
                var sb = new StringBuilder();
                sb.Append('#').Append(id.ToString(CultureInfo.InvariantCulture));
                sb.Append(" visible=").Append(shown ? "true" : "false");
                sb.Append(" modal=").Append(modal ? "true" : "false");
                sb.Append(" parent=").Append(hasParent ? parent.ToString(CultureInfo.InvariantCulture) : "none");
                sb.Append(" title=").Append(title == null ? "null" : "\"" + title + "\"");
                sb.Append(" camera=").Append(connectedClass == null ? "none" : connectedClass + "@" + Hex(connectedAddress));
                return sb.ToString();
            }
        }

        public static string DescribeById(int id)
        {
            CameraControlDialog dialog = FindById(id);
            return dialog == null ? null : dialog.Describe();
        }

        // A number of the camera connected to a live dialog, read from the host's camera object:
        // ExposureTime, ExposureTimeMin, ExposureTimeMax, Gain, GainMin, GainMax or
        // DeviceTemperature.
        public static double ReadCameraNumber(int id, string feature)
        {
            ManagedCameraBase c = ConnectedCamera(id);
            switch (feature)
            {
                case "ExposureTime": return c.ExposureTime;
                case "ExposureTimeMin": return c.ExposureTimeMin;
                case "ExposureTimeMax": return c.ExposureTimeMax;
                case "Gain": return c.Gain;
                case "GainMin": return c.GainMin;
                case "GainMax": return c.GainMax;
                case "DeviceTemperature": return c.DeviceTemperature;
                default: throw new ArgumentException("unknown camera number " + feature);
            }
        }

        // Changes ExposureTime or Gain in the host's camera object, as the window does.
        public static void WriteCameraNumber(int id, string feature, double value)
        {
            ManagedCameraBase c = ConnectedCamera(id);
            switch (feature)
            {
                case "ExposureTime": c.ExposureTime = value; break;
                case "Gain": c.Gain = value; break;
                default: throw new ArgumentException("camera number " + feature + " cannot be set");
            }
        }

        // KindName, VendorName, ModelName, SerialNumber, UserId, Guid, or IpAddress (GigE only).
        public static string ReadCameraText(int id, string feature)
        {
            ManagedCameraBase c = ConnectedCamera(id);
            switch (feature)
            {
                case "KindName": return c.KindName;
                case "VendorName": return c.VendorName;
                case "ModelName": return c.ModelName;
                case "SerialNumber": return c.SerialNumber;
                case "UserId": return c.UserId;
                case "Guid": return c.Guid.ToString();
                case "IpAddress":
                    var gige = c as ManagedGigECamera;
                    if (gige == null)
                    {
                        throw new ArgumentException("not a GigE camera");
                    }
                    return gige.IpAddress;
                default: throw new ArgumentException("unknown camera text " + feature);
            }
        }

        private static ManagedCameraBase ConnectedCamera(int id)
        {
            CameraControlDialog dialog = FindById(id);
            if (dialog == null)
            {
                throw new ArgumentException("no live control dialog #" + id.ToString(CultureInfo.InvariantCulture));
            }
            lock (dialog.sync)
            {
                if (dialog.camera == null)
                {
                    throw new InvalidOperationException("no camera is connected");
                }
                return dialog.camera;
            }
        }

        private static CameraControlDialog FindById(int id)
        {
            lock (liveSync)
            {
                foreach (WeakReference wr in live)
                {
                    var dialog = wr.Target as CameraControlDialog;
                    if (dialog != null && dialog.id == id)
                    {
                        return dialog;
                    }
                }
            }
            return null;
        }

        private IControlWindow Window()
        {
            lock (sync)
            {
                if (window == null)
                {
                    window = Windowing.NewControlWindow(title, camera);
                }
                return window;
            }
        }

        private bool VisibleNow()
        {
            IControlWindow w;
            lock (sync)
            {
                w = window;
                if (w == null)
                {
                    return visible;
                }
            }
            return w.Visible;
        }

        private static void Register(CameraControlDialog dialog)
        {
            lock (liveSync)
            {
                live.RemoveAll(wr => !wr.IsAlive);
                live.Add(new WeakReference(dialog));
            }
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
