using System;
using System.Collections.Generic;

namespace OrvixManaged
{
    /// <summary>
    /// What a camera's control panel shows of it: every feature of the feature table with its
    /// value (and a writable number's range) as the device left it, and for each feature it
    /// lacks, why. Features are looked up by their standard names (StandardFeatures).
    /// </summary>
    public sealed class CameraSettings
    {
        public readonly Dictionary<string, string> Missing = new Dictionary<string, string>();
        private readonly Dictionary<string, double> numbers = new Dictionary<string, double>();
        private readonly Dictionary<string, double> minimums = new Dictionary<string, double>();
        private readonly Dictionary<string, double> maximums = new Dictionary<string, double>();
        private readonly Dictionary<string, string> texts = new Dictionary<string, string>();
        public bool Open, Acquiring, Gige;
        // The device has gain only in its raw steps; Gain then reads and writes those.
        public bool GainRaw;
        // The session's own view is paused: no live image, whatever the host's acquisition does.
        public bool Paused;
        public string Kind = "", Vendor = "", Guid = "", Ip = "", Mac = "";
        // The PixelFormat entries the device offers now, in its order; empty when it did not
        // say. Filled by the camera session, which reads them on connecting and after each change.
        public string[] PixelFormats = new string[0];
        // Each enumeration's available entries and each number's increment, by the device's
        // name, from the feature tree read with PixelFormats; absent when it did not say.
        public readonly Dictionary<string, string[]> Entries = new Dictionary<string, string[]>();
        public readonly Dictionary<string, double> Increments = new Dictionary<string, double>();
        // The chunks the device can send (its ChunkSelector's available entries), the names
        // Frame chunks are read by; empty for a device without chunks.
        public string[] Chunks
        {
            get
            {
                string[] names;
                return Entries.TryGetValue("ChunkSelector", out names) ? names : new string[0];
            }
        }
        // The stream's counts when the settings were read (ManagedCameraBase.StreamStatistics).
        public CameraStreamStatistics Stream;
        // How far a stepped reading has come.
        private int nextFeature;
        private bool addressRead;
        // Features beyond the table read by the device's own names (CameraSession.AlsoRead),
        // as text, with a number's range where the device gives one.
        private string[] others = new string[0];
        private int nextOther;

        public bool Has(string feature)
        {
            return !Missing.ContainsKey(feature);
        }

        // 0 for a feature the camera lacks or that is not a number.
        public double Number(string feature)
        {
            double value;
            return numbers.TryGetValue(feature, out value) ? value : 0;
        }

        public long Integer(string feature)
        {
            return (long)Number(feature);
        }

        public bool Flag(string feature)
        {
            return Number(feature) != 0;
        }

        // The device's range of a writable number; `otherwise` when it did not say.
        public double Minimum(string feature, double otherwise)
        {
            double value;
            return minimums.TryGetValue(feature, out value) ? value : otherwise;
        }

        public double Maximum(string feature, double otherwise)
        {
            double value;
            return maximums.TryGetValue(feature, out value) ? value : otherwise;
        }

        // "" for a feature the camera lacks or that is not text.
        public string Text(string feature)
        {
            string value;
            return texts.TryGetValue(feature, out value) ? value : "";
        }

        public bool TriggerMode
        {
            get { return Text(StandardFeatures.TriggerMode) == "On"; }
        }

        // Frames then wait for a software trigger each.
        public bool SoftwareTriggered
        {
            get { return TriggerMode && Text(StandardFeatures.TriggerSource) == "Software"; }
        }

        // Reads every feature of the table; a feature the device lacks, or cannot read now, is
        // noted with the reason instead. A lost device, or a destroyed camera object, throws.
        public static CameraSettings Read(ManagedCameraBase c)
        {
            return Read(c, null);
        }

        // The same, with `others` read by name beside the table.
        public static CameraSettings Read(ManagedCameraBase c, string[] others)
        {
            CameraSettings s = Begin(c, others);
            s.Continue(c, int.MaxValue);
            return s;
        }

        // A reading made in steps, so that whoever makes it can take frames between them: Begin,
        // then Continue until it says the reading is whole. Same errors as Read.
        internal static CameraSettings Begin(ManagedCameraBase c, string[] others)
        {
            var s = new CameraSettings();
            s.others = others ?? new string[0];
            // A simulated camera is no USB3 Vision device, whatever its wrapper's kind.
            if (c.IsSimulated)
            {
                s.Kind = c is ManagedGigECamera ? "Simulated GigE camera" : "Simulated camera";
            }
            else
            {
                s.Kind = c.KindName;
            }
            s.Guid = c.Guid.ToString();
            s.Open = c.IsOpen;
            s.Acquiring = c.IsAcquiring;
            s.Vendor = c.VendorName;
            s.Gige = c is ManagedGigECamera;
            return s;
        }

        // Reads up to `features` more features of the table; true once every one has been read.
        internal bool Continue(ManagedCameraBase c, int features)
        {
            FeatureDescription[] all = StandardFeatures.All;
            for (int n = 0; n < features && nextFeature < all.Length; n++)
            {
                Read(all[nextFeature++], c);
            }
            for (int n = 0; n < features && nextFeature == all.Length && nextOther < others.Length; n++)
            {
                ReadOther(others[nextOther++], c);
            }
            if (nextFeature < all.Length || nextOther < others.Length)
            {
                return false;
            }
            if (Gige && !addressRead)
            {
                addressRead = true;
                ReadAddress(c);
                if (Has(StandardFeatures.GevCurrentIPAddress))
                {
                    Ip = ManagedCameraBase.Dotted(Integer(StandardFeatures.GevCurrentIPAddress));
                }
                if (Has(StandardFeatures.GevDeviceMACAddress))
                {
                    Mac = ManagedCameraBase.Colons(Integer(StandardFeatures.GevDeviceMACAddress));
                }
            }
            return true;
        }

        // The available entries of the device's PixelFormat, from its feature tree; empty when
        // the tree cannot be read (the reason is the feature's own, noted by Read). A lost
        // device, or a destroyed camera object, throws.
        internal static string[] ReadPixelFormats(ManagedCameraBase c)
        {
            var entries = new Dictionary<string, string[]>();
            ReadTree(c, entries, new Dictionary<string, double>());
            string[] formats;
            return entries.TryGetValue(StandardFeatures.PixelFormat, out formats) ? formats : new string[0];
        }

        // Every enumeration's available entries and every number's increment, from the
        // device's feature tree; nothing when it cannot be read. Lost or gone throws.
        internal static void ReadTree(ManagedCameraBase c, Dictionary<string, string[]> entries,
                                      Dictionary<string, double> increments)
        {
            try
            {
                foreach (FeatureNode node in c.ListFeatures())
                {
                    if (node.Increment > 0)
                    {
                        increments[node.Name] = node.Increment;
                    }
                    if (node.Entries == null || node.Kind != FeatureKind.Enumeration)
                    {
                        continue;
                    }
                    var names = new List<string>();
                    foreach (FeatureChoice entry in node.Entries)
                    {
                        if (entry.Available)
                        {
                            names.Add(entry.Name);
                        }
                    }
                    entries[node.Name] = names.ToArray();
                }
            }
            catch (CameraLostException)
            {
                throw;
            }
            catch (Exception)
            {
                entries.Clear();
                increments.Clear();
            }
        }

        // A feature's increment by the device's name; `otherwise` when it did not say.
        public double Increment(string feature, double otherwise)
        {
            double value;
            return Increments.TryGetValue(feature, out value) ? value : otherwise;
        }

        private void ReadOther(string name, ManagedCameraBase c)
        {
            try
            {
                string text;
                if (c.HasFeature(name))
                {
                    text = c.Text(name);
                }
                else
                {
                    // A feature the device's tree leaves out of its listing may still answer
                    // by name.
                    try
                    {
                        text = c.Text(name);
                    }
                    catch (CameraLostException)
                    {
                        throw;
                    }
                    catch (Exception)
                    {
                        Missing[name] = "this camera has no " + name;
                        return;
                    }
                }
                texts[name] = text;
                double number;
                if (double.TryParse(text, System.Globalization.NumberStyles.Float,
                                    System.Globalization.CultureInfo.InvariantCulture, out number))
                {
                    numbers[name] = number;
                    ReadRange(name, c);
                }
            }
            catch (CameraLostException)
            {
                throw;
            }
            catch (Exception e)
            {
                Missing[name] = e.Message;
            }
        }

        private void Read(FeatureDescription f, ManagedCameraBase c)
        {
            string name = f.Name;
            try
            {
                bool has = c.HasFeature(name);
                if (!has && name == StandardFeatures.Gain && c.HasFeature(StandardFeatures.GainRaw))
                {
                    // Gain by its standard name works in the raw steps then.
                    has = GainRaw = true;
                }
                if (!has)
                {
                    Missing[name] = "this camera has no " + name;
                    return;
                }
                switch (f.Type)
                {
                    case FeatureType.Command:
                        break;
                    case FeatureType.Enumeration:
                    case FeatureType.String:
                        texts[name] = c.Text(name);
                        break;
                    default:
                        numbers[name] = c.Number(name);
                        if (f.Writable && f.Type != FeatureType.Boolean)
                        {
                            ReadRange(name, c);
                        }
                        break;
                }
            }
            catch (CameraLostException)
            {
                throw;
            }
            catch (Exception e)
            {
                Missing[name] = e.Message;
            }
        }

        // A device without the address feature still has the address its transport talks to,
        // which the camera library answers with instead.
        private void ReadAddress(ManagedCameraBase c)
        {
            string name = StandardFeatures.GevCurrentIPAddress;
            if (Has(name))
            {
                return;
            }
            try
            {
                numbers[name] = c.Number(name);
                Missing.Remove(name);
            }
            catch (CameraLostException)
            {
                throw;
            }
            catch (Exception)
            {
                // The reason noted for the feature stands.
            }
        }

        // A range the device does not tell leaves the value shown all the same.
        private void ReadRange(string name, ManagedCameraBase c)
        {
            try
            {
                minimums[name] = c.Minimum(name);
                maximums[name] = c.Maximum(name);
            }
            catch (CameraLostException)
            {
                throw;
            }
            catch (Exception)
            {
                minimums.Remove(name);
                maximums.Remove(name);
            }
        }
    }
}
