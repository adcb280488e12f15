using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Threading;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// Stand-in for the camera selection dialog. Outcomes come from SelectionScript (without
    /// opening a window), else from a modal window when there is a display, else from a console
    /// prompt when stdin is a terminal, else the dialog cancels.
    /// </summary>
    public class CameraSelectionDialog
    {
        private const string Prefix = "CameraSelectionDialog.";
        private const string Prompt =
            "Select cameras by number (e.g. 1,3), 'a' for all, empty line to cancel: ";

        // Simulated devices; identifiers are arbitrary but fixed across runs.
        public static ManagedZetGuid[] AvailableCameras = new ManagedZetGuid[]
        {
            new ManagedZetGuid(0x4f52561au, 0x21040017u, 0x0000c129u, 0x9e3779b9u),
            new ManagedZetGuid(0x4f52561au, 0x21040023u, 0x0000c129u, 0x7f4a7c15u),
            new ManagedZetGuid(0x4f52561bu, 0x21030042u, 0x0000c128u, 0x1b873593u),
            new ManagedZetGuid(0x4f52561bu, 0x21030058u, 0x0000c128u, 0xcc9e2d51u),
            new ManagedZetGuid(0x4f52561au, 0x21050101u, 0x0000c129u, 0x85ebca6bu),
        };

        public static string[] AvailableCameraNames = new string[]
        {
            "Orvix GC1290 (GigE) #21040017",
            "Orvix GC1290 (GigE) #21040023",
            "Orvix C1280 (USB3) #21030042",
            "Orvix C1280 (USB3) #21030058",
            "Orvix GC1290 (GigE) #21050101",
        };

        // Console.In on a terminal makes Mono start its terminfo driver, which emits
        // control sequences (screen clear, cursor queries); a plain reader over fd 0
        // keeps the prompt quiet. Shared so buffered input is never dropped.
        private static class TerminalInput
        {
            private static readonly object sync = new object();
            private static TextReader reader;

            public static string ReadLine()
            {
                lock (sync)
                {
                    if (reader == null)
                    {
                        reader = new StreamReader(Console.OpenStandardInput(), Console.InputEncoding, false, 256);
                    }
                    return reader.ReadLine();
                }
            }
        }


        private static readonly DialogCounters counters = new DialogCounters(Prefix);

        private readonly object sync = new object();
        private readonly int id;
        private string title;
        private ManagedZetGuid[] selected;
        private bool hasSelection;

        public CameraSelectionDialog()
        {
            id = counters.Construct(this);
            ComponentJournal.Record(Entry(".ctor", ""));
        }

        ~CameraSelectionDialog()
        {
            counters.NoteFinalized();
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

        public string Title
        {
            get { lock (sync) { return title; } }
        }

        public void SetTitle(string title)
        {
            ComponentFaults.Check(Prefix + "SetTitle");
            ComponentJournal.RecordTitle(Entry("SetTitle", CameraControlDialog.LengthArg(title)), title);
            lock (sync)
            {
                this.title = title;
            }
        }

        public bool ShowModal()
        {
            ComponentFaults.Check(Prefix + "ShowModal");
            ComponentJournal.Record(Entry("ShowModal", ""));

            bool confirmed;
            ManagedZetGuid[] ids;
            SelectionScript.Outcome outcome;
            if (SelectionScript.TryTake(out outcome))
            {
                confirmed = outcome.Confirmed;
                ids = outcome.Ids;
            }
            else if (Windowing.DisplayPresent)
            {
                confirmed = Windowing.RunSelection(Title, AvailableCameras, AvailableCameraNames, out ids);
            }
            else if (!Console.IsInputRedirected)
            {
                confirmed = RunConsole(Title, out ids);
            }
            else
            {
                confirmed = false;
                ids = null;
            }

            // A cancelled session leaves any earlier selection untouched.
            if (confirmed)
            {
                lock (sync)
                {
                    selected = ids;
                    hasSelection = true;
                }
            }
            return confirmed;
        }

        public ManagedZetGuid[] GetSelectedCameraGuids()
        {
            ComponentFaults.Check(Prefix + "GetSelectedCameraGuids");
            ComponentJournal.Record(Entry("GetSelectedCameraGuids", ""));
            lock (sync)
            {
                return hasSelection ? selected : new ManagedZetGuid[0];
            }
        }

        private static bool RunConsole(string caption, out ManagedZetGuid[] ids)
        {
            ManagedZetGuid[] cameras = AvailableCameras ?? new ManagedZetGuid[0];
            string[] names = AvailableCameraNames ?? new string[0];
            TextWriter output = Console.Out;

            if (!string.IsNullOrEmpty(caption))
            {
                output.WriteLine(caption);
            }
            for (int i = 0; i < cameras.Length; i++)
            {
                string name = i < names.Length && names[i] != null ? names[i] : "camera";
                output.WriteLine("  {0}) {1} {2}", i + 1, name, cameras[i]);
            }

            while (true)
            {
                output.Write(Prompt);
                output.Flush();
                string line = TerminalInput.ReadLine();
                if (line == null || line.Trim().Length == 0)
                {
                    ids = null;
                    return false;
                }
                string error;
                if (TryParseSelection(line, cameras, out ids, out error))
                {
                    return true;
                }
                output.WriteLine(error);
            }
        }

        private static bool TryParseSelection(string line, ManagedZetGuid[] cameras,
                                              out ManagedZetGuid[] ids, out string error)
        {
            ids = null;
            error = null;
            string[] tokens = line.Split(new[] { ',', ' ', '\t', ';' }, StringSplitOptions.RemoveEmptyEntries);

            if (tokens.Length == 1 && (tokens[0] == "0" ||
                string.Equals(tokens[0], "none", StringComparison.OrdinalIgnoreCase)))
            {
                ids = new ManagedZetGuid[0];
                return true;
            }

            var picked = new List<int>();
            bool all = false;
            foreach (string token in tokens)
            {
                if (string.Equals(token, "a", StringComparison.OrdinalIgnoreCase) ||
                    string.Equals(token, "all", StringComparison.OrdinalIgnoreCase))
                {
                    all = true;
                    continue;
                }
                int number;
                if (!int.TryParse(token, NumberStyles.None, CultureInfo.InvariantCulture, out number) ||
                    number < 1 || number > cameras.Length)
                {
                    error = string.Format(CultureInfo.InvariantCulture,
                        "Invalid choice '{0}': enter numbers from 1 to {1}, 'a', or 0 for none.",
                        token, cameras.Length);
                    return false;
                }
                // Keep the order typed, but list each camera once.
                if (!picked.Contains(number - 1))
                {
                    picked.Add(number - 1);
                }
            }

            if (all)
            {
                ids = (ManagedZetGuid[])cameras.Clone();
                return true;
            }
            ids = new ManagedZetGuid[picked.Count];
            for (int i = 0; i < picked.Count; i++)
            {
                ids[i] = cameras[picked[i]];
            }
            return true;
        }

        private string Entry(string member, string args)
        {
            return "#" + id.ToString(CultureInfo.InvariantCulture) + " " + member + "(" + args + ")";
        }
    }
}
