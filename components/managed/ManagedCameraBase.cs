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

        public long Width
        {
            get { return (long)Number(CameraEntry.Width); }
            set { SetNumber(CameraEntry.Width, value); }
        }

        public long Height
        {
            get { return (long)Number(CameraEntry.Height); }
            set { SetNumber(CameraEntry.Height, value); }
        }

        public long OffsetX
        {
            get { return (long)Number(CameraEntry.OffsetX); }
            set { SetNumber(CameraEntry.OffsetX, value); }
        }

        public long OffsetY
        {
            get { return (long)Number(CameraEntry.OffsetY); }
            set { SetNumber(CameraEntry.OffsetY, value); }
        }

        public long WidthMax
        {
            get { return (long)Number(CameraEntry.WidthMax); }
        }

        public long HeightMax
        {
            get { return (long)Number(CameraEntry.HeightMax); }
        }

        public double AcquisitionFrameRate
        {
            get { return Number(CameraEntry.AcquisitionFrameRate); }
            set { SetNumber(CameraEntry.AcquisitionFrameRate, value); }
        }

        public double BlackLevel
        {
            get { return Number(CameraEntry.BlackLevel); }
            set { SetNumber(CameraEntry.BlackLevel, value); }
        }

        public double Gamma
        {
            get { return Number(CameraEntry.Gamma); }
            set { SetNumber(CameraEntry.Gamma, value); }
        }

        public bool ReverseX
        {
            get { return Number(CameraEntry.ReverseX) != 0; }
            set { SetNumber(CameraEntry.ReverseX, value ? 1 : 0); }
        }

        public bool ReverseY
        {
            get { return Number(CameraEntry.ReverseY) != 0; }
            set { SetNumber(CameraEntry.ReverseY, value ? 1 : 0); }
        }

        public bool TriggerMode
        {
            get { return Number(CameraEntry.TriggerMode) != 0; }
            set { SetNumber(CameraEntry.TriggerMode, value ? 1 : 0); }
        }

        public bool IsAcquiring
        {
            get { return Number(CameraEntry.IsAcquiring) != 0; }
        }

        public bool IsOpen
        {
            get { return Number(CameraEntry.IsOpen) != 0; }
        }

        public long PayloadSize
        {
            get { return (long)Number(CameraEntry.PayloadSize); }
        }

        // Frames grabbed through the host's camera object, by anyone.
        public long FrameCount
        {
            get { return (long)Number(CameraEntry.FrameCount); }
        }

        // How long a frame wait may take before the camera library gives up on it.
        public int FrameTimeoutMilliseconds
        {
            get { return (int)Number(CameraEntry.FrameTimeout); }
        }

        public string PixelFormat
        {
            get { return Text(CameraEntry.PixelFormat); }
            set { CameraEntry.SetText(camera, NativeKind, CameraEntry.PixelFormat, value); }
        }

        public string AcquisitionMode
        {
            get { return Text(CameraEntry.AcquisitionMode); }
            set { CameraEntry.SetText(camera, NativeKind, CameraEntry.AcquisitionMode, value); }
        }

        public string TriggerSource
        {
            get { return Text(CameraEntry.TriggerSource); }
            set { CameraEntry.SetText(camera, NativeKind, CameraEntry.TriggerSource, value); }
        }

        public void AcquisitionStart()
        {
            CameraEntry.Execute(camera, NativeKind, CameraEntry.AcquisitionStart);
        }

        public void AcquisitionStop()
        {
            CameraEntry.Execute(camera, NativeKind, CameraEntry.AcquisitionStop);
        }

        public void TriggerSoftware()
        {
            CameraEntry.Execute(camera, NativeKind, CameraEntry.TriggerSoftware);
        }

        // Waits for the next frame and copies it into the buffer; returns the bytes written.
        public int Grab(byte[] buffer)
        {
            return CameraEntry.Grab(camera, NativeKind, buffer);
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
            set { CameraEntry.SetText(camera, NativeKind, CameraEntry.UserId, value); }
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

        protected double Number(int feature)
        {
            return CameraEntry.GetNumber(camera, NativeKind, feature);
        }

        protected void SetNumber(int feature, double value)
        {
            CameraEntry.SetNumber(camera, NativeKind, feature, value);
        }
    }
}
