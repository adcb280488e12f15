using System.Reflection;

[assembly: AssemblyTitle("OrvixGUI")]
[assembly: AssemblyVersion("2.10.3.169")]
[assembly: AssemblyFileVersion("2.10.3.169")]
