using System;
using System.Collections.Generic;
using System.Globalization;

namespace OrvixManaged
{
    // The values of the camera library's FeatureKind, FeatureAccess and FeatureVisibility.
    public enum FeatureKind { Integer, Float, Boolean, Enumeration, String, Command, Register, Category }
    public enum FeatureAccess { None, Read, Write, ReadWrite }
    public enum FeatureVisibility { Beginner, Expert, Guru, Invisible }

    public sealed class FeatureChoice
    {
        internal FeatureChoice(string name, bool available)
        {
            Name = name;
            Available = available;
        }

        public string Name { get; private set; }
        public bool Available { get; private set; }
    }

    /// <summary>One node of the device's feature tree as it stood when listed.</summary>
    public sealed class FeatureNode
    {
        public string Name { get; internal set; }
        public string DisplayName { get; internal set; }
        public string Description { get; internal set; }
        // The categories above it from the root, e.g. "Root/ImageFormatControl".
        public string Category { get; internal set; }
        public FeatureKind Kind { get; internal set; }
        public FeatureAccess Access { get; internal set; }
        public bool Available { get; internal set; }
        public bool Locked { get; internal set; }
        public string LockReason { get; internal set; }
        public FeatureVisibility Visibility { get; internal set; }
        public string Unit { get; internal set; }
        public string Representation { get; internal set; }
        public double Minimum { get; internal set; }
        public double Maximum { get; internal set; }
        public double Increment { get; internal set; }
        public FeatureChoice[] Entries { get; internal set; }

        public bool Readable
        {
            get { return Access == FeatureAccess.Read || Access == FeatureAccess.ReadWrite; }
        }

        public bool Writable
        {
            get { return Access == FeatureAccess.Write || Access == FeatureAccess.ReadWrite; }
        }

        // A line of the entry's list: the fields in the order the entry documents.
        internal static FeatureNode Parse(string line)
        {
            string[] f = line.Split('\t');
            if (f.Length < 16)
            {
                throw new FormatException("camera: a feature line of " + f.Length + " fields");
            }
            var entries = new List<FeatureChoice>();
            foreach (string entry in f[15].Split(new[] { '\x1f' }, StringSplitOptions.RemoveEmptyEntries))
            {
                int equals = entry.LastIndexOf('=');
                entries.Add(equals < 0 ? new FeatureChoice(entry, true)
                                       : new FeatureChoice(entry.Substring(0, equals), entry.Substring(equals + 1) == "1"));
            }
            return new FeatureNode
            {
                Name = f[0],
                DisplayName = f[1],
                Description = f[2],
                Category = f[3],
                Kind = (FeatureKind)int.Parse(f[4], CultureInfo.InvariantCulture),
                Access = (FeatureAccess)int.Parse(f[5], CultureInfo.InvariantCulture),
                Available = f[6] == "1",
                Locked = f[7] == "1",
                LockReason = f[8],
                Visibility = (FeatureVisibility)int.Parse(f[9], CultureInfo.InvariantCulture),
                Unit = f[10],
                Representation = f[11],
                Minimum = double.Parse(f[12], CultureInfo.InvariantCulture),
                Maximum = double.Parse(f[13], CultureInfo.InvariantCulture),
                Increment = double.Parse(f[14], CultureInfo.InvariantCulture),
                Entries = entries.ToArray(),
            };
        }
    }

    public sealed class SettingsIssue
    {
        internal SettingsIssue(string feature, string reason)
        {
            Feature = feature;
            Reason = reason;
        }

        public string Feature { get; private set; }
        public string Reason { get; private set; }
    }

    /// <summary>What a settings save or load did (the camera library's SettingsReport).</summary>
    public sealed class SettingsReport
    {
        private readonly List<string> written = new List<string>();
        private readonly List<SettingsIssue> refused = new List<SettingsIssue>();
        private readonly List<SettingsIssue> clamped = new List<SettingsIssue>();
        private readonly List<SettingsIssue> missing = new List<SettingsIssue>();

        public string[] Written { get { return written.ToArray(); } }
        public SettingsIssue[] Refused { get { return refused.ToArray(); } }
        public SettingsIssue[] Clamped { get { return clamped.ToArray(); } }
        public SettingsIssue[] Missing { get { return missing.ToArray(); } }

        public bool Ok
        {
            get { return refused.Count == 0 && clamped.Count == 0 && missing.Count == 0; }
        }

        internal static SettingsReport Parse(string text)
        {
            var report = new SettingsReport();
            foreach (string line in Lines(text))
            {
                string[] f = line.Split('\t');
                string reason = f.Length > 2 ? f[2] : "";
                switch (f[0])
                {
                    case "written":
                        report.written.Add(f.Length > 1 ? f[1] : "");
                        break;
                    case "refused":
                        report.refused.Add(new SettingsIssue(f[1], reason));
                        break;
                    case "clamped":
                        report.clamped.Add(new SettingsIssue(f[1], reason));
                        break;
                    case "missing":
                        report.missing.Add(new SettingsIssue(f[1], reason));
                        break;
                }
            }
            return report;
        }

        internal static string[] Lines(string text)
        {
            return text.Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries);
        }
    }

    // The device's whole feature tree, settings files and user sets (Camera::ListFeatures,
    // InvalidatedBy, SaveSettings, LoadSettings, ListUserSets, LoadUserSet, SaveUserSet). Calls
    // wait for the camera: make them on the camera session's thread, never a window's.
    public abstract partial class ManagedCameraBase
    {
        public FeatureNode[] ListFeatures()
        {
            var nodes = new List<FeatureNode>();
            foreach (string line in SettingsReport.Lines(CameraEntry.ListFeatures(Token())))
            {
                nodes.Add(FeatureNode.Parse(line));
            }
            return nodes.ToArray();
        }

        public string[] InvalidatedBy(string feature)
        {
            return SettingsReport.Lines(CameraEntry.InvalidatedBy(Token(), feature));
        }

        public SettingsReport SaveSettings(string path)
        {
            return SettingsReport.Parse(CameraEntry.SaveSettings(Token(), path));
        }

        public SettingsReport LoadSettings(string path)
        {
            return SettingsReport.Parse(CameraEntry.LoadSettings(Token(), path));
        }

        // Throws CameraLostException once the device is known lost; never waits for a call under
        // way on another thread.
        public void RequireLive()
        {
            CameraEntry.RequireLive(Token());
        }

        // A lost camera opened again in the mode it had, its settings written back; the replay's
        // report (empty for a camera that was open and answering).
        public SettingsReport Reconnect()
        {
            return SettingsReport.Parse(CameraEntry.Reconnect(Token()));
        }

        // Throws when the device has no user sets.
        public string[] ListUserSets()
        {
            return SettingsReport.Lines(CameraEntry.ListUserSets(Token()));
        }

        public void LoadUserSet(string name)
        {
            CameraEntry.UserSet(Token(), name, false);
        }

        public void SaveUserSet(string name)
        {
            CameraEntry.UserSet(Token(), name, true);
        }
    }
}
