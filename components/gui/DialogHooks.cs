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

        // A number of the camera connected to a live dialog, read from the host's camera object
        // by its standard name; "<name>Min" and "<name>Max" read its range.
        public static double ReadCameraNumber(int id, string feature)
        {
            ManagedCameraBase c = ConnectedCamera(id);
            if (StandardFeatures.Find(feature) == null)
            {
                if (feature.EndsWith("Min", StringComparison.Ordinal))
                {
                    return c.Minimum(feature.Substring(0, feature.Length - 3));
                }
                if (feature.EndsWith("Max", StringComparison.Ordinal))
                {
                    return c.Maximum(feature.Substring(0, feature.Length - 3));
                }
            }
            return c.Number(feature);
        }

        // Changes a number in the host's camera object by its standard name, as the window does.
        public static void WriteCameraNumber(int id, string feature, double value)
        {
            ConnectedCamera(id).SetNumber(feature, value);
        }

        // KindName, VendorName, Guid, IpAddress or MacAddress (GigE only), StreamStatistics (its
        // fields, space-separated, in declaration order), or a feature by its standard name
        // ("DeviceModelName", ...).
        public static string ReadCameraText(int id, string feature)
        {
            ManagedCameraBase c = ConnectedCamera(id);
            var gige = c as ManagedGigECamera;
            switch (feature)
            {
                case "KindName": return c.KindName;
                case "VendorName": return c.VendorName;
                case "Guid": return c.Guid.ToString();
                case "StreamStatistics":
                    CameraStreamStatistics st = c.StreamStatistics();
                    return string.Join(" ", st.FramesReceived, st.BytesReceived, st.FramesIncomplete,
                                       st.Underruns, st.FramesDropped, st.HasPacketCounts ? 1 : 0,
                                       st.PacketsResent, st.PacketsMissing);
                case "IpAddress":
                case "MacAddress":
                    if (gige == null)
                    {
                        throw new ArgumentException("not a GigE camera");
                    }
                    return feature == "IpAddress" ? gige.IpAddress : gige.MacAddress;
                default: return c.Text(feature);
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
