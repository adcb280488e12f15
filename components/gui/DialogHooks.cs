// Test builds only (ORVIX_TEST_HOOKS): the installed module carries none of this.
#if ORVIX_TEST_HOOKS
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// The dialogs' test hooks: faults, the journal, and lookups of live control dialogs by id
    /// for the probe.
    /// </summary>
    public partial class CameraControlDialog
    {
        // Weak so that lookups by id never extend an instance's lifetime.
        private static readonly object liveSync = new object();
        private static readonly List<WeakReference> live = new List<WeakReference>();

        partial void Fault(string member)
        {
            ComponentFaults.Check(member);
        }

        partial void Journal(string entry)
        {
            ComponentJournal.Record(entry);
        }

        partial void JournalTitle(string entry, string title)
        {
            ComponentJournal.RecordTitle(entry, title);
        }

        partial void Track()
        {
            lock (liveSync)
            {
                live.RemoveAll(wr => !wr.IsAlive);
                live.Add(new WeakReference(this));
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
    }

    public partial class CameraSelectionDialog
    {
        partial void Fault(string member)
        {
            ComponentFaults.Check(member);
        }

        partial void Journal(string entry)
        {
            ComponentJournal.Record(entry);
        }

        partial void JournalTitle(string entry, string title)
        {
            ComponentJournal.RecordTitle(entry, title);
        }
    }
}
#endif
