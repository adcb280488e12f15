using System;
using System.Collections.Generic;

namespace OrvixManaged
{
    /// <summary>
    /// What a camera's control panel shows of it: every feature's value and range as the device
    /// left it, and for each feature it lacks, why.
    /// </summary>
    public sealed class CameraSettings
    {
        public readonly Dictionary<string, string> Missing = new Dictionary<string, string>();
        public bool Open, Acquiring, GainRaw;
        public string Kind = "", Vendor = "", Model = "", Serial = "", UserId = "", Guid = "";
        public string Ip = "", Mac = "", PixelFormat = "", AcquisitionMode = "", TriggerSource = "";
        public double Temperature, Exposure, ExposureMin, ExposureMax, Gain, GainMin, GainMax;
        public double FrameRate, BlackLevel, Gamma;
        public long Width, Height, OffsetX, OffsetY, WidthMax, HeightMax, PacketSize;
        public bool ReverseX, ReverseY, TriggerMode;
        public bool Gige;

        public bool Has(string feature)
        {
            return !Missing.ContainsKey(feature);
        }

        // Frames then wait for a software trigger each.
        public bool SoftwareTriggered
        {
            get { return TriggerMode && TriggerSource == "Software"; }
        }

        // Reads every feature group; a feature the device lacks, or cannot read now, is noted
        // with the reason instead. A lost device throws.
        public static CameraSettings Read(ManagedCameraBase c)
        {
            var s = new CameraSettings();
            s.Kind = c.KindName;
            s.Guid = c.Guid.ToString();
            s.Open = c.IsOpen;
            s.Acquiring = c.IsAcquiring;
            s.Vendor = c.VendorName;
            s.Model = c.ModelName;
            s.Serial = c.SerialNumber;
            s.Read("DeviceUserID", c, () => s.UserId = c.UserId);
            s.Read("DeviceTemperature", c, () => s.Temperature = c.DeviceTemperature);
            s.Read("ExposureTime", c, () =>
            {
                s.Exposure = c.ExposureTime;
                s.ExposureMin = c.ExposureTimeMin;
                s.ExposureMax = c.ExposureTimeMax;
            });
            bool raw = false;
            s.Read("Gain", c, () =>
            {
                raw = !c.HasFeature("Gain");
                s.Gain = c.Gain;
                s.GainMin = c.GainMin;
                s.GainMax = c.GainMax;
            }, "GainRaw");
            s.GainRaw = raw;
            s.Read("PixelFormat", c, () => s.PixelFormat = c.PixelFormat);
            s.Read("WidthMax", c, () =>
            {
                s.WidthMax = c.WidthMax;
                s.HeightMax = c.HeightMax;
            });
            s.Read("Width", c, () => s.Width = c.Width);
            s.Read("Height", c, () => s.Height = c.Height);
            s.Read("OffsetX", c, () => s.OffsetX = c.OffsetX);
            s.Read("OffsetY", c, () => s.OffsetY = c.OffsetY);
            s.Read("ReverseX", c, () => s.ReverseX = c.ReverseX);
            s.Read("ReverseY", c, () => s.ReverseY = c.ReverseY);
            s.Read("AcquisitionMode", c, () => s.AcquisitionMode = c.AcquisitionMode);
            s.Read("AcquisitionFrameRate", c, () => s.FrameRate = c.AcquisitionFrameRate);
            s.Read("AcquisitionStart", c, () => { });
            s.Read("TriggerMode", c, () => s.TriggerMode = c.TriggerMode);
            s.Read("TriggerSource", c, () => s.TriggerSource = c.TriggerSource);
            s.Read("TriggerSoftware", c, () => { });
            s.Read("BlackLevel", c, () => s.BlackLevel = c.BlackLevel);
            s.Read("Gamma", c, () => s.Gamma = c.Gamma);
            var gige = c as ManagedGigECamera;
            s.Gige = gige != null;
            if (gige != null)
            {
                s.Read("GevCurrentIPAddress", c, () => s.Ip = gige.IpAddress);
                s.Read("GevDeviceMACAddress", c, () => s.Mac = gige.MacAddress);
                s.Read("GevSCPSPacketSize", c, () => s.PacketSize = gige.PacketSize);
            }
            return s;
        }

        private void Read(string feature, ManagedCameraBase c, Action read, string alternative = null)
        {
            try
            {
                if (!c.HasFeature(feature) && (alternative == null || !c.HasFeature(alternative)))
                {
                    Missing[feature] = "this camera has no " + feature;
                    return;
                }
                read();
            }
            catch (CameraLostException)
            {
                throw;
            }
            catch (Exception e)
            {
                Missing[feature] = e.Message;
            }
        }
    }
}
