using System;

namespace OrvixManaged
{
    /// <summary>
    /// Thin handle to a native camera owned by the host; the wrapper never frees it. Its settings
    /// are read and changed in the host's object itself, through the camera library's native
    /// entry.
    /// </summary>
    public abstract class ManagedCameraBase
    {
        private IntPtr camera = IntPtr.Zero;

        protected ManagedCameraBase()
        {
        }

        // Non-virtual on purpose: hosts bind through this exact method.
        public void SetCamera(IntPtr address)
        {
            if (address != IntPtr.Zero)
            {
                CameraEntry.EnsureLoaded();
            }
            camera = address;
        }

        public IntPtr Camera
        {
            get { return camera; }
        }

        public bool IsBound
        {
            get { return camera != IntPtr.Zero; }
        }

        // What a person calls this kind of device, e.g. "GigE camera".
        public abstract string KindName { get; }

        // Which part of the host's object the bound address is of.
        internal abstract int NativeKind { get; }

        public double ExposureTime
        {
            get { return Number(CameraEntry.ExposureTime); }
            set { CameraEntry.SetNumber(camera, NativeKind, CameraEntry.ExposureTime, value); }
        }

        public double ExposureTimeMin
        {
            get { return Number(CameraEntry.ExposureTimeMin); }
        }

        public double ExposureTimeMax
        {
            get { return Number(CameraEntry.ExposureTimeMax); }
        }

        public double Gain
        {
            get { return Number(CameraEntry.Gain); }
            set { CameraEntry.SetNumber(camera, NativeKind, CameraEntry.Gain, value); }
        }

        public double GainMin
        {
            get { return Number(CameraEntry.GainMin); }
        }

        public double GainMax
        {
            get { return Number(CameraEntry.GainMax); }
        }

        public double DeviceTemperature
        {
            get { return Number(CameraEntry.DeviceTemperature); }
        }

        public string VendorName
        {
            get { return Text(CameraEntry.VendorName); }
        }

        public string ModelName
        {
            get { return Text(CameraEntry.ModelName); }
        }

        public string SerialNumber
        {
            get { return Text(CameraEntry.SerialNumber); }
        }

        public string UserId
        {
            get { return Text(CameraEntry.UserId); }
        }

        public ManagedZetGuid Guid
        {
            get { return CameraEntry.GetGuid(camera, NativeKind); }
        }

        // Whether the camera has a feature of the interface, by its standard name ("Gain", ...).
        public bool HasFeature(string feature)
        {
            return CameraEntry.HasFeature(camera, NativeKind, feature);
        }

        protected string Text(int feature)
        {
            return CameraEntry.GetText(camera, NativeKind, feature);
        }

        private double Number(int feature)
        {
            return CameraEntry.GetNumber(camera, NativeKind, feature);
        }
    }
}
