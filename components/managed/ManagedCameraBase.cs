using System;
using System.Globalization;

namespace OrvixManaged
{
    /// <summary>What a camera's stream has delivered, as the camera library counts it.</summary>
    public struct CameraStreamStatistics
    {
        // Complete frames, and their bytes.
        public long FramesReceived;
        public long BytesReceived;
        // Frames delivered with data missing.
        public long FramesIncomplete;
        // Frames the transport had no free buffer for.
        public long Underruns;
        // Frames the host's own acquisition lost by falling behind.
        public long FramesDropped;
        // GigE Vision only: packets asked for again, and packets that never came.
        public bool HasPacketCounts;
        public long PacketsResent;
        public long PacketsMissing;
    }

    /// <summary>
    /// Thin handle to a native camera owned by the host; the wrapper never frees it. Its settings
    /// are read and changed in the host's object itself, through a binding of the camera
    /// library's native entry. The features of the camera interface are properties made from the
    /// camera library's feature table (FeatureTable.cs); what is here is what is not a feature.
    /// </summary>
    public abstract partial class ManagedCameraBase
    {
        private readonly object sync = new object();
        private IntPtr camera = IntPtr.Zero;
        private ulong token;

        protected ManagedCameraBase()
        {
        }

        ~ManagedCameraBase()
        {
            CameraEntry.Unbind(token);
        }

        // Non-virtual on purpose: hosts bind through this exact method, with the address of the
        // part their kind names; Zero lets go of the camera.
        public void SetCamera(IntPtr address)
        {
            ulong bound = 0;
            if (address != IntPtr.Zero)
            {
                CameraEntry.EnsureLoaded();
                // No live camera there: the later calls say it is gone.
                bound = CameraEntry.Bind(address, NativeKind);
            }
            ulong old;
            lock (sync)
            {
                old = token;
                token = bound;
                camera = address;
            }
            CameraEntry.Unbind(old);
        }

        public IntPtr Camera
        {
            get { lock (sync) { return camera; } }
        }

        public bool IsBound
        {
            get { return Camera != IntPtr.Zero; }
        }

        // What a person calls this kind of device, e.g. "GigE camera".
        public abstract string KindName { get; }

        // Whether the camera library simulates the device (a camera made by its constructors).
        public bool IsSimulated
        {
            get { return CameraEntry.BoundTransport(Token()) == CameraEntry.TransportSimulated; }
        }

        // Which part of the host's object the bound address is of.
        internal abstract int NativeKind { get; }

        public bool IsOpen
        {
            get { return Number("IsOpen") != 0; }
        }

        // Whether the host's own acquisition runs; a live view streams beside it without it.
        public bool IsAcquiring
        {
            get { return Number("IsAcquiring") != 0; }
        }

        // Frames grabbed through the host's camera object, by the host.
        public long FrameCount
        {
            get { return (long)Number("FrameCount"); }
        }

        // How long a host's frame wait may take before the camera library gives up on it.
        public int FrameTimeoutMilliseconds
        {
            get { return (int)Number("FrameTimeout"); }
        }

        public string VendorName
        {
            get { return Text("DeviceVendorName"); }
        }

        public ManagedZetGuid Guid
        {
            get { return CameraEntry.GetGuid(Token()); }
        }

        // Whether the camera has a feature of the interface, by its standard name ("Gain", ...).
        public bool HasFeature(string feature)
        {
            return CameraEntry.HasFeature(Token(), feature);
        }

        // A feature by its standard name (StandardFeatures): integers, floats and flags (0 or 1)
        // as numbers, enumerations by their entries' names.
        public double Number(string feature)
        {
            return CameraEntry.GetNumber(Token(), feature, CameraEntry.AspectValue);
        }

        public double Minimum(string feature)
        {
            return CameraEntry.GetNumber(Token(), feature, CameraEntry.AspectMinimum);
        }

        public double Maximum(string feature)
        {
            return CameraEntry.GetNumber(Token(), feature, CameraEntry.AspectMaximum);
        }

        public void SetNumber(string feature, double value)
        {
            CameraEntry.SetNumber(Token(), feature, value);
        }

        public string Text(string feature)
        {
            return CameraEntry.GetText(Token(), feature);
        }

        public void SetText(string feature, string value)
        {
            CameraEntry.SetText(Token(), feature, value);
        }

        public void Execute(string command)
        {
            CameraEntry.SetText(Token(), command, "");
        }

        // The stream's counts since the host's camera object was made (the camera library's
        // GetStreamStatistics); readable on a closed or lost camera too.
        public CameraStreamStatistics StreamStatistics()
        {
            CameraEntry.StatisticsInfo info = CameraEntry.GetStatistics(Token());
            return new CameraStreamStatistics
            {
                FramesReceived = (long)info.FramesReceived,
                BytesReceived = (long)info.BytesReceived,
                FramesIncomplete = (long)info.FramesIncomplete,
                Underruns = (long)info.Underruns,
                FramesDropped = (long)info.FramesDropped,
                HasPacketCounts = info.HasPacketCounts != 0,
                PacketsResent = (long)info.PacketsResent,
                PacketsMissing = (long)info.PacketsMissing,
            };
        }

        // A live view of the camera's newest frames, beside the host's own acquisition.
        public CameraView OpenView()
        {
            return new CameraView(this, CameraEntry.OpenView(Token()));
        }

        internal ulong Token()
        {
            lock (sync)
            {
                if (camera == IntPtr.Zero)
                {
                    throw new InvalidOperationException("camera: no camera is bound");
                }
                if (token == 0)
                {
                    throw new CameraGoneException();
                }
                return token;
            }
        }

        internal static string Dotted(long address)
        {
            return string.Format(CultureInfo.InvariantCulture, "{0}.{1}.{2}.{3}", (address >> 24) & 0xff,
                                 (address >> 16) & 0xff, (address >> 8) & 0xff, address & 0xff);
        }

        internal static string Colons(long address)
        {
            var text = new System.Text.StringBuilder();
            for (int shift = 40; shift >= 0; shift -= 8)
            {
                if (text.Length > 0)
                {
                    text.Append(':');
                }
                text.Append(((address >> shift) & 0xff).ToString("x2", CultureInfo.InvariantCulture));
            }
            return text.ToString();
        }
    }
}
